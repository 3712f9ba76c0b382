// The replay corpus in the browser: every recording in tests/replays, played through the
// page's ?script=, must end in the state whose sha256 and the screenshot whose picture
// digest the Linux build listed, as tools/check-replays requires of every other build.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { fileURLToPath } from "node:url";
import { startBrowser, openPage, waitForEnd } from "./harness.mjs";

const corpus = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../replays");
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// tools/png-digest's digest: the sha256 of the IHDR chunk's bytes, the PLTE chunk's and the
// pixels row by row, filters undone, so the encoding does not count. Reads 8-bit,
// non-interlaced pictures (what the game writes).
function pictureDigest(png) {
  assert.equal(png.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n", "PNG signature");
  let header = null, palette = Buffer.alloc(0);
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), kind = png.subarray(at + 4, at + 8).toString("latin1");
    const body = png.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") header = body;
    else if (kind === "PLTE") palette = body;
    else if (kind === "IDAT") data.push(body);
    else if (kind === "IEND") break;
    at += 12 + length;
  }
  assert.ok(header, "IHDR chunk");
  const width = header.readUInt32BE(0), height = header.readUInt32BE(4);
  assert.equal(header[8], 8, "bit depth");
  assert.equal(header[12], 0, "interlace");
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[header[9]];
  const stride = width * channels, raw = zlib.inflateSync(Buffer.concat(data));
  assert.equal(raw.length, height * (stride + 1), "pixel data length");
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const kind = raw[y * (stride + 1)], row = y * stride;
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i];
      const left = i >= channels ? pixels[row + i - channels] : 0;
      const up = y > 0 ? pixels[row - stride + i] : 0;
      const corner = y > 0 && i >= channels ? pixels[row - stride + i - channels] : 0;
      const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
      const predicted = [0, left, up, (left + up) >> 1, pa <= pb && pa <= pc ? left : pb <= pc ? up : corner][kind];
      assert.ok(predicted !== undefined, `filter ${kind}`);
      pixels[row + i] = (x + predicted) & 255;
    }
  }
  return sha256(Buffer.concat([header, palette, pixels]));
}

// The lines of tests/replays/expected: name, view scale, and the three hashes.
const recordings = fs.readFileSync(path.join(corpus, "expected"), "utf8").split("\n")
  .filter((line) => line.trim() !== "" && !line.startsWith("#"))
  .map((line) => {
    const [name, scale, state, screenshot, view] = line.trim().split(/\s+/);
    return { name, scale: Number(scale), state, screenshot, view };
  });

let session;
before(async () => { session = await startBrowser([corpus]); });
after(async () => { await session.close(); });

// The page's end: its exit, the --dump-state text and the screenshot PNG's bytes.
async function play(name, scale) {
  const page = await openPage(session, `?script=${name}.rec&fps=0` + (scale > 1 ? `&view-scale=${scale}` : ""));
  const got = await waitForEnd(page);
  await page.close();
  assert.deepEqual(page.problems, [], `${name}: page errors`);
  assert.deepEqual(got.errors, [], `${name}: program errors`);
  assert.equal(got.status, 0, `${name}: exit status`);
  return { exit: got.exit, state: got.state, png: Buffer.from(got.screenshot) };
}

test("the corpus lists recordings, each with its file", () => {
  assert.ok(recordings.length > 0);
  for (const r of recordings) assert.ok(fs.existsSync(path.join(corpus, `${r.name}.rec`)), r.name);
});

for (const r of recordings) {
  test(`${r.name} replays to the listed hashes`, async () => {
    // At scale 1 the page's screenshot is the screen; at a higher scale it is the view's
    // picture, and the screen's PNG comes from a second run at scale 1, where the game
    // must end the same.
    const run = await play(r.name, r.scale);
    assert.equal(sha256(run.state), r.state, `${r.name}: state dump (exit ${run.exit})`);
    if (r.scale > 1) {
      assert.equal(pictureDigest(run.png), r.view, `${r.name}: view screenshot`);
      const plain = await play(r.name, 1);
      assert.equal(sha256(plain.state), r.state, `${r.name}: state dump at scale 1`);
      assert.equal(pictureDigest(plain.png), r.screenshot, `${r.name}: screenshot`);
    } else {
      assert.equal(pictureDigest(run.png), r.screenshot, `${r.name}: screenshot`);
    }
  });
}
