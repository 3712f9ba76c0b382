// A scripted page is the native headless run: the same screen, colour table and state.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startBrowser, openPage, waitForEnd, nativeRun, differingPixels, readIndexedPng } from "./harness.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

// Each case: the page's query and the native command line for the same run.
const runs = [
  { name: "a flight: turns, dives, climbs, a shot and terrain following", query: "?script=flight.txt&frames=120",
    native: ["--script", "flight.txt", "--frames", "120"], exit: "frames" },
  { name: "two palette switches", query: "?script=palette.txt&seed=5&frames=40",
    native: ["--script", "palette.txt", "--seed", "5", "--frames", "40"], exit: "frames" },
  { name: "a crash, ending on the end-of-game screen", query: "?script=crash.txt",
    native: ["--script", "crash.txt"], exit: "script-end" },
  { name: "the same crash with the view at scale 2: the game is unchanged", query: "?script=crash.txt&view-scale=2",
    native: ["--script", "crash.txt"], exit: "script-end" },
];

for (const run of runs) {
  test(run.name, async () => {
    // fps=0: as fast as the browser goes; the pacing never changes a scripted run.
    const page = await openPage(session, run.query + "&fps=0");
    const got = await waitForEnd(page);
    await page.close();
    const want = nativeRun(run.native);
    assert.deepEqual(page.problems, []);
    assert.deepEqual(got.errors, []);
    assert.equal(got.exit, run.exit);
    assert.equal(differingPixels(got.screen, want.screen), 0, "differing pixels");
    // The PNG's table is the 6-bit one widened to 8 bits.
    assert.deepEqual(got.palette.map((v) => Math.floor((v * 255 + 31) / 63)), want.palette);
    assert.equal(got.state, want.state);
  });
}

test("at ?view-scale=2 the game is the same and the picture is the native one", async () => {
  const page = await openPage(session, "?script=flight.txt&frames=60&view-scale=2&fps=0");
  const got = await waitForEnd(page);
  const canvas = await page.$eval("#screen", (c) => [c.width, c.height]);
  await page.close();
  const want = nativeRun(["--script", "flight.txt", "--frames", "60", "--view-scale", "2"]);
  assert.equal(got.state, want.state);
  assert.equal(differingPixels(got.screen, want.screen), 0);
  const picture = readIndexedPng(Buffer.from(got.screenshot));
  assert.deepEqual([picture.width, picture.height], [640, 400]);
  assert.equal(differingPixels(picture.pixels, want.view.pixels), 0, "differing pixels of the view");
  // The canvas holds a whole multiple of the picture.
  assert.equal(canvas[0] % 640, 0);
  assert.equal(canvas[1] % 400, 0);
});

test("the runs above are not all alike", async () => {
  // Guards the comparison itself: a page that showed nothing would match nothing here.
  const a = nativeRun(runs[0].native), b = nativeRun(runs[1].native), c = nativeRun(runs[2].native);
  assert.ok(differingPixels(a.screen, b.screen) > 1000);
  assert.ok(differingPixels(a.screen, c.screen) > 1000);
  assert.notDeepEqual(a.palette, b.palette);
  assert.match(c.state, /"endLine1": " Engine destroyed"/);
});

test("a bad query is reported on the page and nothing runs", async () => {
  const page = await openPage(session, "?seed=abc");
  const got = await waitForEnd(page);
  const text = await page.$eval("#end-text", (e) => e.textContent);
  await page.close();
  assert.equal(got.status, 2);
  assert.equal(got.state, null);
  assert.match(text, /--seed: expected a finite number, got 'abc'/);
});

test("a missing script is reported as the command line reports it", async () => {
  const page = await openPage(session, "?script=no-such-file.txt");
  const got = await waitForEnd(page);
  await page.close();
  assert.equal(got.status, 2);
  assert.match(got.errors.join("\n"), /no-such-file\.txt: cannot read/);
});

test("the picture fits a laptop screen and a phone held sideways, at 4:3 and whole multiples", async () => {
  const page = await openPage(session, "?script=palette.txt&frames=5&fps=0");
  await waitForEnd(page);
  for (const [width, height, ratio] of [[1366, 768, 1], [844, 390, 3], [1920, 1080, 1.25]]) {
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await page.waitForFunction((w, h) => window.innerWidth === w && window.innerHeight === h, {}, width, height);
    // The resize is handled before the next frame's paint: wait for two frames.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const got = await page.evaluate(() => {
      const c = document.getElementById("screen"), r = c.getBoundingClientRect();
      // The stage is what the picture has: above the bar, and the end's strip once shown.
      const stage = document.getElementById("stage").getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, cw: c.width, ch: c.height, barTop: stage.bottom };
    });
    const where = `${width} x ${height} at ${ratio}`;
    assert.ok(got.x >= 0 && got.x + got.w <= width + 0.5, where);
    assert.ok(got.y >= 0 && got.y + got.h <= got.barTop + 0.5, where);
    assert.ok(Math.abs(got.w / got.h - 4 / 3) < 0.01, where);
    // Letterboxed: the picture takes the whole width or the whole height it has.
    assert.ok(got.w >= width - 1 || got.h >= got.barTop - 1, where);
    assert.equal(got.cw % 320, 0, where);
    assert.equal(got.ch % 200, 0, where);
    // The whole factors never exceed the device pixels: the rest is a smooth shrink-free fit.
    assert.ok(got.cw <= got.w * ratio + 0.5 && got.ch <= got.h * ratio + 0.5, where);
  }
  await page.close();
});
