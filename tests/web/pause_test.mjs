// Nothing lost by accident: a hidden tab, a freed pointer and a first Esc hold the game
// (no frame starts), a second Esc quits (even before the page hears the pointer went), and
// a paused session replays natively the same.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBrowser, openPage, waitForEnd, saveRecording, assertReplaysToTheSame } from "./harness.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const frames = (page) => page.evaluate(() => window.caveflyer.frames());

// The frame count stays put while the page holds the game: sampled across a wait long
// enough for several frames at the page's rate.
async function assertHeld(page, what) {
  assert.equal(await page.evaluate(() => window.caveflyer.paused), true, what + ": paused");
  const before = await frames(page);
  await pause(600);
  assert.equal(await frames(page), before, what + ": no frame started");
  assert.equal(await page.evaluate(() => window.caveflyer.ended), false, what + ": the game goes on");
  assert.equal(await page.$eval("#notice", (n) => !n.hidden), true, what + ": the notice is up");
}
async function assertRunning(page, what) {
  const before = await frames(page);
  await page.waitForFunction((n) => window.caveflyer.frames() > n + 3, { timeout: 60000 }, before);
  assert.equal(await page.evaluate(() => window.caveflyer.paused), false, what);
}

// Chromium refuses the pointer for a moment after it took it away: a player clicks again.
async function clickPicture(page) {
  const box = await (await page.$("#screen")).boundingBox();
  for (let attempt = 0; ; ++attempt) {
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    try {
      await page.waitForFunction(() => document.pointerLockElement === document.getElementById("screen"), { timeout: 2000 });
      return box;
    } catch (error) {
      if (attempt === 30) throw error;
    }
  }
}

test("a hidden tab, a freed pointer and one Esc hold the game; Esc again quits; it replays natively", async () => {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
  try {
    const page = await openPage(session, "?seed=6");
    await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
    const box = await clickPicture(page);
    await page.mouse.move(box.x + box.width / 2 + 60, box.y + box.height / 2 - 30, { steps: 5 });
    await assertRunning(page, "flying");

    // Another tab in front: this one is hidden, and the pointer goes with it.
    const other = await session.browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden);
    await assertHeld(page, "hidden");
    await page.bringToFront();
    await other.close();
    await page.waitForFunction(() => !document.hidden);
    // Back, but the pointer is free: still held until a click.
    if (!(await page.evaluate(() => document.pointerLockElement))) {
      await assertHeld(page, "back without the pointer");
      await clickPicture(page);
    }
    await assertRunning(page, "clicked back in");

    // The pointer let go by the page's own means, as another window taking it would.
    await page.evaluate(() => document.exitPointerLock());
    await assertHeld(page, "pointer freed");
    assert.match(await page.$eval("#notice", (n) => n.textContent), /Click the picture to go on/);
    await clickPicture(page);
    await assertRunning(page, "clicked back in again");

    // One Esc: pointer free, game held, nothing ended.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.pointerLockElement);
    await assertHeld(page, "first Esc");
    assert.match(await page.$eval("#notice", (n) => n.textContent), /Esc again quits/);
    await page.keyboard.press("Escape");
    const got = await waitForEnd(page);
    assert.equal(got.exit, "esc");

    const file = await saveRecording(page, downloads);
    await page.close();
    assertReplaysToTheSame(file, downloads, got);
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});

test("in full screen a single Esc never ends the game, with the pointer held or not", async () => {
  for (const held of [true, false]) {
    const page = await openPage(session, "?seed=2");
    await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
    await page.click("#fullscreen");
    await page.waitForFunction(() => !!document.fullscreenElement, { timeout: 60000 });
    if (held) await clickPicture(page);
    await assertRunning(page, "in full screen");
    await page.keyboard.press("Escape");
    await assertHeld(page, `one Esc in full screen, pointer ${held ? "held" : "free"}`);
    assert.equal(await page.evaluate(() => !!document.pointerLockElement), false);
    // Held, the first Esc only freed the pointer; free, it left full screen.
    assert.equal(await page.evaluate(() => !!document.fullscreenElement), held);
    // A click goes on; a later single Esc holds the game again rather than quitting.
    await clickPicture(page);
    await assertRunning(page, "after the click");
    await page.keyboard.press("Escape");
    await assertHeld(page, "one Esc after going on");
    await page.keyboard.press("Escape");
    assert.equal((await waitForEnd(page)).exit, "esc");
    await page.close();
  }
});

// Chromium tells the page the pointer went some time after the first Esc freed it; a quick
// second Esc can come first. That late word must not hold the game the second Esc quit.
test("a second Esc quits even when the pointer's release is told after it", async () => {
  const page = await openPage(session, "?seed=3");
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await clickPicture(page);
  await assertRunning(page, "flying");
  // The release's change event held back before the page hears it, to be told later.
  await page.evaluate(() => {
    window.lockChangesHeld = 0;
    window.addEventListener("pointerlockchange", (e) => {
      if (window.lockChangesHeld === null) return;
      e.stopImmediatePropagation();
      ++window.lockChangesHeld;
    }, true);
  });
  await page.keyboard.press("Escape");
  await page.waitForFunction(() => window.lockChangesHeld === 1);
  assert.equal(await page.evaluate(() => window.caveflyer.paused), true, "the first Esc paused");
  await page.keyboard.press("Escape");
  await page.evaluate(() => {
    window.lockChangesHeld = null;
    document.dispatchEvent(new Event("pointerlockchange"));
  });
  assert.equal((await waitForEnd(page)).exit, "esc");
  await page.close();
});

test("F5 in a pause neither reloads the page nor loses the game", async () => {
  const page = await openPage(session, "?seed=3&first-run-card=off");
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await clickPicture(page);
  await page.keyboard.press("Escape");
  await assertHeld(page, "Esc");
  await page.evaluate(() => { window.stillThisPage = true; });
  await page.keyboard.press("F5");
  await assertHeld(page, "F5 in the pause");
  assert.equal(await page.evaluate(() => window.stillThisPage), true, "the page was reloaded");
  await page.close();
});

test("Tab and Shift+Tab are kept for the next visit; after a quit one Save recording button", async () => {
  const page = await openPage(session, "?seed=3&first-run-card=off");
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await clickPicture(page);
  await page.keyboard.press("Tab");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  await page.waitForFunction(() => (JSON.parse(localStorage.getItem("caveflyer.settings") || "{}")["aim-marker"]) === "off",
    { timeout: 10000 });
  const kept = JSON.parse(await page.evaluate(() => localStorage.getItem("caveflyer.settings")));
  assert.deepEqual([kept["stick-marker"], kept["aim-marker"]], ["off", "off"]);
  await page.reload();
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await pause(300);
  // Both markers off from storage: nothing on the marker layer but the co-pilot, and
  // Tab again turns the stick marker back on from there.
  await clickPicture(page);
  await page.keyboard.press("Tab");
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("caveflyer.settings"))["stick-marker"] === "on",
    { timeout: 10000 });
  await page.keyboard.press("Escape");
  await page.keyboard.press("Escape");
  await waitForEnd(page);
  const saves = await page.$$eval("button", (bs) => bs.filter((b) => b.textContent === "Save recording" &&
    b.getClientRects().length > 0).length);
  assert.equal(saves, 1);
  await page.evaluate(() => localStorage.clear());
  await page.close();
});
