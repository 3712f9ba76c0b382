import os
import struct
import zlib

import numpy as np
import pytest

import caveflyer


def decode_png(data):
    """The pixels of an indexed PNG as colour indices, and its palette (enough for ours)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IDAT":
            idat += body
        else:
            chunks[kind] = body
    width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 3)
    raw = zlib.decompress(idat)
    rows = np.zeros((height, width), np.uint8)
    previous = np.zeros(width, np.int32)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], np.frombuffer(line[1:], np.uint8).astype(np.int32)
        out = np.zeros(width, np.int32)
        for x in range(width):
            a = out[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                est = a + b - c
                pa, pb, pc = abs(est - a), abs(est - b), abs(est - c)
                p = a if pa <= pb and pa <= pc else b if pb <= pc else c
            out[x] = (row[x] + p) & 255
        rows[y] = out
        previous = out
    palette = np.frombuffer(chunks[b"PLTE"], np.uint8).reshape(-1, 3)
    return rows, palette


@pytest.fixture
def binary():
    path = os.environ.get("CAVEFLYER_BINARY")
    if not path or not os.path.exists(path):
        pytest.skip("the game program is not built")
    return path


def random_actions(space, count, seed):
    space.seed(seed)
    return [space.sample() for _ in range(count)]


@pytest.fixture
def make():
    made = []

    def build(**kwargs):
        env = caveflyer.Env(**kwargs)
        made.append(env)
        return env
    yield build
    for env in made:
        env.close()
