// Live play in the page: a click takes the pointer, motion steers, keys reach the game,
// and the session saved with the page's button replays natively to the same state.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { spawnSync } from "node:child_process";
import { startBrowser, openPage, nativeBinary } from "./harness.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The state dump's lines but the two that follow the real clock (a live page runs on it,
// a headless replay on the virtual one).
const clockFree = (state) =>
  state.split("\n").filter((line) => !/"(framesPerSecond|fpsClock)"/.test(line)).join("\n");

test("click, steer, switch the palette, quit; the saved recording replays natively", async () => {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
  try {
    const page = await openPage(session, "?seed=9");
    const cdp = await page.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.caveflyer.live), true);
    assert.equal(await page.title(), "caveflyer");

    const box = await (await page.$("#screen")).boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    await page.mouse.click(cx, cy);
    await page.waitForFunction(() => document.pointerLockElement === document.getElementById("screen"));

    // The stick to the right of centre and forward: the craft turns as it flies.
    for (let i = 1; i <= 10; ++i) await page.mouse.move(cx + 12 * i, cy - 4 * i);
    await pause(600);
    // A dive with the left button, now that the pointer is held.
    await page.mouse.down();
    await pause(200);
    await page.mouse.up();

    // The game starts on palette 1 with its choice unset, so the first `l` picks
    // palette 1 again and the second one shows a new palette.
    const before = await page.evaluate(() => window.caveflyer.palette());
    await page.keyboard.press("l");
    await page.keyboard.press("l");
    await page.waitForFunction((old) => window.caveflyer.palette().some((v, i) => v !== old[i]), { timeout: 5000 }, before);

    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.caveflyer.ended, { timeout: 10000 });
    const got = await page.evaluate(() => ({ exit: window.caveflyer.exit, state: window.caveflyer.state() }));
    const endText = await page.$eval("#end-text", (e) => e.textContent);
    assert.equal(got.exit, "esc");
    assert.match(endText, /thanks for flying/);
    const state = JSON.parse(got.state);
    assert.notEqual(state.heading, 850, "the motion turned the craft");
    assert.equal(state.paletteChoice, 2);

    await page.click("#end-save");
    const file = path.join(downloads, "caveflyer-recording.txt");
    for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await pause(50);
    const recording = fs.readFileSync(file, "utf8");
    assert.match(recording, /^seed /m);
    assert.match(recording, /key l/);
    assert.match(recording, /buttons left/);
    await page.close();

    const replay = spawnSync(nativeBinary, ["--headless", "--script", file, "--dump-state", path.join(downloads, "s.json")],
      { encoding: "utf8" });
    assert.equal(replay.status, 0, replay.stderr);
    assert.equal(clockFree(fs.readFileSync(path.join(downloads, "s.json"), "utf8")), clockFree(got.state));
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});
