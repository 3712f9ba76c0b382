#!/usr/bin/env bash
# The corpus checker itself: it must fail a build that plays another game or does not run,
# and accept a command given relative to the caller's folder; and the screenshots' picture
# digest must follow the picture, not its encoding.
#   tests/replays/checker_test.sh BINARY
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
check="$here/../../tools/check-replays"
binary="${1:?usage: checker_test.sh BINARY}"
listed=$(grep -cv -e '^#' -e '^$' "$here/expected")
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# A prefix that cuts every run short: a different game, every recording fails.
out=$("$check" "$binary" --frames 3)
status=$?
[ "$status" -ne 0 ] || fail "a shortened game passed"
[ "$(grep -c '^FAIL  .*state dump sha256' <<<"$out")" -eq "$listed" ] || fail "not every recording failed on its state: $out"
[ "$(tail -n 1 <<<"$out")" = "0 passed, $listed failed" ] || fail "closing line: $(tail -n 1 <<<"$out")"
# Its outputs are kept for a look, in the folder the line names.
kept=$(grep -o 'outputs kept in [^)]*' <<<"$out" | head -n 1 | cut -d' ' -f4)
[ -f "$kept/state.json" ] || fail "no outputs kept in '$kept'"
grep -o 'outputs kept in [^)]*' <<<"$out" | cut -d' ' -f4 | while read -r dir; do rm -rf "$dir"; done

# A program that is not there is named, and nothing is run.
out=$("$check" "$here/no-such-program" 2>&1)
status=$?
[ "$status" -eq 2 ] || fail "a missing program gave status $status"
grep -q 'no-such-program cannot be run' <<<"$out" || fail "the missing program is not named: $out"

# A program that fails to run fails every recording with its status, and nothing passes.
out=$("$check" /bin/false)
status=$?
[ "$status" -ne 0 ] || fail "a failing program passed"
[ "$(grep -c '^FAIL  .*exit status 1;' <<<"$out")" -eq "$listed" ] || fail "the exit status is not named: $out"
grep -o 'outputs kept in [^)]*' <<<"$out" | cut -d' ' -f4 | while read -r dir; do rm -rf "$dir"; done

# The real build, named relative to the caller's folder, passes everything.
out=$(cd "$(dirname "$binary")" && "$check" "./$(basename "$binary")")
status=$?
[ "$status" -eq 0 ] || fail "the build named as ./$(basename "$binary") failed: $out"
[ "$(tail -n 1 <<<"$out")" = "$listed passed, 0 failed" ] || fail "closing line: $(tail -n 1 <<<"$out")"

# A screenshot's picture digest is the picture's, not the file's: the same pixels stored
# another way (no compression, every row filtered) give the same digest, and one pixel
# changed gives another.
work=$(mktemp -d "${TMPDIR:-/tmp}/caveflyer-digest-XXXXXX")
program="$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")"
(cd "$work" && "$program" --headless --frames 5 --screenshot screen.png </dev/null >/dev/null)
python3 - "$work" <<'PY'
import struct, sys, zlib
work = sys.argv[1]
png = open(work + "/screen.png", "rb").read()
chunks, at = [], 8
while at < len(png):
    length, kind = struct.unpack(">I4s", png[at:at + 8])
    chunks.append((kind, png[at + 8:at + 8 + length]))
    at += 12 + length
header = dict(chunks)[b"IHDR"]
width, height = struct.unpack(">II", header[:8])
raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
rows = [raw[y * (width + 1) + 1:(y + 1) * (width + 1)] for y in range(height)]
def write(name, rows):
    data = b"".join(b"\x01" + bytes((r[i] - (r[i - 1] if i else 0)) & 255 for i in range(width)) for r in rows)
    out = b"\x89PNG\r\n\x1a\n"
    for kind, body in ((b"IHDR", header), (b"PLTE", dict(chunks)[b"PLTE"]), (b"IDAT", zlib.compress(data, 0)), (b"IEND", b"")):
        out += struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    open(work + "/" + name, "wb").write(out)
write("same.png", rows)
rows[100] = bytes([rows[100][0] ^ 1]) + rows[100][1:]
write("changed.png", rows)
PY
digest() { python3 "$here/../../tools/png-digest" "$1" || echo "unreadable $1"; }
[ -n "$(digest "$work/screen.png")" ] && [ "$(digest "$work/screen.png")" = "$(digest "$work/same.png")" ] ||
    fail "the same picture encoded another way has another digest"
[ "$(digest "$work/screen.png")" != "$(digest "$work/changed.png")" ] ||
    fail "a changed pixel leaves the digest as it was"
cmp -s "$work/screen.png" "$work/same.png" && fail "the re-encoded file is byte for byte the same: nothing was tested"
rm -rf "$work"

[ "$failures" -eq 0 ] && echo "the checker catches what it must"
[ "$failures" -eq 0 ]
