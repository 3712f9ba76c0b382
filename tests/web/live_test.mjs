// Live play in the page: a click takes the pointer, motion steers, keys reach the game,
// and the session saved with the page's button replays natively to the same state.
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

// How many of the marker overlay's pixels are drawn.
const markerPixels = (page) => page.$eval("#marker", (c) => {
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) ++n;
  return n;
});

test("click, steer, switch the palette, quit; the saved recording replays natively", async () => {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
  try {
    const page = await openPage(session, "?seed=9");
    // What happened to the pointer lock, for the message if the craft did not turn.
    await page.evaluate(() => {
      window.lockLog = [];
      document.addEventListener("pointerlockchange", () => window.lockLog.push("lock " + !!document.pointerLockElement + " " + performance.now()));
      window.addEventListener("blur", () => window.lockLog.push("blur " + performance.now()));
    });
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
    await page.waitForFunction((old) => window.caveflyer.palette().some((v, i) => v !== old[i]), { timeout: 60000 }, before);

    // Keys without a character go in as the window sends them (the PC scan code); a
    // keypad digit types its digit once.
    for (const key of ["ArrowUp", "F1", "Numpad4"]) {
      await page.keyboard.press(key);
      await pause(100);
    }

    // The first Esc lets the pointer go and pauses; the second reaches the game.
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.caveflyer.paused && !document.pointerLockElement);
    assert.equal(await page.evaluate(() => window.caveflyer.ended), false);
    await page.keyboard.press("Escape");
    const got = await waitForEnd(page);
    const endText = await page.$eval("#end-text", (e) => (e.hidden ? "" : e.textContent));
    assert.equal(got.exit, "esc");
    assert.match(endText, /thanks for flying/);
    const state = JSON.parse(got.state);
    assert.notEqual(state.heading, 850, "the motion turned the craft " + JSON.stringify(await page.evaluate(() => window.lockLog)));
    assert.equal(state.paletteChoice, 2);

    const file = await saveRecording(page, downloads);
    const recording = fs.readFileSync(file, "utf8");
    assert.match(recording, /^seed /m);
    assert.match(recording, /key l/);
    assert.match(recording, /buttons left/);
    assert.match(recording, /key up\n/);
    assert.match(recording, /key f1\n/);
    assert.equal(recording.match(/key 4\n/g).length, 1);
    await page.close();

    // The marker was drawn over the picture, never into it.
    assertReplaysToTheSame(file, downloads, got);
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});

// A pad with the standard mapping, as the Gamepad API would show it; the test moves it.
function fakePad() {
  const pad = { index: 0, id: "test pad", connected: true, mapping: "standard", axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
  window.testPad = pad;
  navigator.getGamepads = () => [pad];
}
const setPad = (page, change) => page.evaluate(change);

test("a pad flies without a click: the stick turns, Y switches the palette, Start quits; it replays natively",
  async () => {
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
    try {
      const page = await session.browser.newPage();
      await page.evaluateOnNewDocument(fakePad);
      await page.goto(session.base + "index.html?seed=4");
      await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
      await page.waitForFunction(() => document.getElementById("marker").width > 1);
      const markerAtRest = await markerPixels(page);
      assert.ok(markerAtRest > 0, "the stick marker is shown");

      await setPad(page, () => { window.testPad.axes[0] = 1; window.testPad.axes[1] = -0.5; });
      await pause(500);
      await setPad(page, () => { window.testPad.axes[0] = 0; window.testPad.axes[1] = 0; });
      const before = await page.evaluate(() => window.caveflyer.palette());
      for (const down of [true, false, true, false]) {
        await page.evaluate((d) => { window.testPad.buttons[3].pressed = d; }, down);
        await pause(120);
      }
      await page.waitForFunction((old) => window.caveflyer.palette().some((v, i) => v !== old[i]), { timeout: 60000 }, before);
      await page.evaluate(() => { window.testPad.buttons[9].pressed = true; });
      const got = await waitForEnd(page);
      assert.equal(got.exit, "esc");
      const state = JSON.parse(got.state);
      assert.notEqual(state.heading, 850, "the stick turned the craft");
      assert.equal(state.paletteChoice, 2);

      assertReplaysToTheSame(await saveRecording(page, downloads), downloads, got);
      await page.close();
    } finally {
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  });

// Where the overlay's drawn pixels lie: their count and their bounding box.
const overlayInk = (page) => page.$eval("#marker", (c) => {
  const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
  let n = 0, x0 = c.width, y0 = c.height, x1 = -1, y1 = -1;
  for (let i = 3; i < data.length; i += 4)
    if (data[i] !== 0) {
      const p = (i - 3) / 4, x = p % c.width, y = Math.floor(p / c.width);
      ++n;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
  return { n, x0, y0, x1, y1, w: c.width, h: c.height };
});

test("the markers (the co-pilot off too): both off shows nothing; the aim marker alone sits round the picture's centre", async () => {
  const off = await openPage(session, "?seed=4&stick-marker=off&aim-marker=off&copilot=off&first-run-card=off");
  await off.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await pause(300);
  assert.equal(await markerPixels(off), 0);
  await off.close();

  const aim = await openPage(session, "?seed=4&stick-marker=off&copilot=off&first-run-card=off");
  await aim.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  await aim.waitForFunction(() => document.getElementById("marker").width > 1);
  await pause(300);
  const ink = await overlayInk(aim);
  assert.ok(ink.n > 0, "the aim marker is drawn");
  // Round the centre pixel (160, 100) of the picture, and small.
  const cx = (160.5 / 320) * ink.w, cy = (100.5 / 200) * ink.h;
  assert.ok(ink.x0 < cx && cx < ink.x1 && ink.y0 < cy && cy < ink.y1, JSON.stringify(ink));
  assert.ok(ink.x1 - ink.x0 < ink.w / 4 && ink.y1 - ink.y0 < ink.h / 4, JSON.stringify(ink));
  // The centre pixel itself, the one that decides a shot, is never covered.
  const centre = await aim.$eval("#marker", (c, x, y) => c.getContext("2d").getImageData(Math.floor(x), Math.floor(y), 1, 1).data[3], cx, cy);
  assert.equal(centre, 0);
  await aim.close();
});

test("P pauses the program, held Backspace rewinds, and the rewound session replays natively", async () => {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
  try {
    const page = await openPage(session, "?seed=9&first-run-card=off");
    await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
    const box = await (await page.$("#screen")).boundingBox();
    const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    await page.mouse.click(cx, cy);
    await page.waitForFunction(() => document.pointerLockElement === document.getElementById("screen"));
    for (let i = 1; i <= 10; ++i) await page.mouse.move(cx + 6 * i, cy - 3 * i);
    await page.waitForFunction(() => window.caveflyer.frames() > 60, { timeout: 60000 });

    // P holds the program itself: no frame starts until P again.
    await page.keyboard.press("p");
    await pause(300);
    const held = await page.evaluate(() => window.caveflyer.frames());
    await pause(600);
    assert.equal(await page.evaluate(() => window.caveflyer.frames()), held, "a frame ran while paused");
    await page.keyboard.press("p");
    await page.waitForFunction((n) => window.caveflyer.frames() > n + 3, { timeout: 60000 }, held);

    await page.keyboard.down("Backspace");
    await pause(1000);
    await page.keyboard.up("Backspace");
    await page.waitForFunction(() => window.caveflyer.errors.some((l) => /rewound to frame/.test(l)), { timeout: 10000 });
    await pause(500);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.caveflyer.paused);
    await page.keyboard.press("Escape");
    const got = await waitForEnd(page);
    assert.equal(got.exit, "esc");
    const file = await saveRecording(page, downloads);
    assert.doesNotMatch(fs.readFileSync(file, "utf8"), /backspace|key p\n/);
    await page.close();
    assertReplaysToTheSame(file, downloads, got);
  } finally {
    fs.rmSync(downloads, { recursive: true, force: true });
  }
});
