// The replay corpus in the browser: every recording in tests/replays, played through the
// page's ?script=, must end in the state and the screenshot whose sha256 the Linux build
// listed, as tools/check-replays requires of every other build.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startBrowser, openPage, waitForEnd } from "./harness.mjs";

const corpus = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../replays");
const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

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
      assert.equal(sha256(run.png), r.view, `${r.name}: view screenshot`);
      const plain = await play(r.name, 1);
      assert.equal(sha256(plain.state), r.state, `${r.name}: state dump at scale 1`);
      assert.equal(sha256(plain.png), r.screenshot, `${r.name}: screenshot`);
    } else {
      assert.equal(sha256(run.png), r.screenshot, `${r.name}: screenshot`);
    }
  });
}
