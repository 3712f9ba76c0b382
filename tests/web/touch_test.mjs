// Touch play with Chromium's touch emulation and real touch events through the DevTools
// protocol: the stick turns the craft and recentres on release, two fingers steer and
// fire together, the menu's quit asks twice, and the session replays natively. Then the
// layout of a phone held sideways and upright.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBrowser, waitForEnd, saveRecording, assertReplaysToTheSame } from "./harness.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page as a phone shows it, with touch on.
async function phonePage(query, width, height) {
  const page = await session.browser.newPage();
  page.problems = [];
  page.on("pageerror", (error) => page.problems.push(String(error)));
  await page.setViewport({ width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  const cdp = await page.createCDPSession();
  await cdp.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await page.goto(session.base + "index.html" + query);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  return { page, cdp };
}

// Fingers through the DevTools protocol: each event names the fingers that changed.
function fingers(cdp) {
  const at = new Map();
  const send = (type, id) => cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: [{ ...at.get(id), id, radiusX: 4, radiusY: 4, force: 1 }],
  });
  return {
    async start(id, x, y) { at.set(id, { x, y }); await send("touchStart", id); },
    async move(id, x, y) { at.set(id, { x, y }); await send("touchMove", id); },
    async end(id) { await send("touchEnd", id); at.delete(id); },
  };
}
const centre = async (page, selector) => {
  const box = await (await page.$(selector)).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

test("touch: a drag turns, a release recentres, two fingers steer and fire, Quit asks twice; it replays natively",
  async () => {
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-downloads-"));
    try {
      const { page, cdp } = await phonePage("?seed=5", 844, 390);
      assert.equal(await page.$eval("#touch", (t) => !t.hidden), true, "the controls are shown on a touch screen");
      const touch = fingers(cdp);
      // Thumb down on the left half and pushed right and forward: the stick follows.
      await touch.start(1, 150, 250);
      for (let i = 1; i <= 5; ++i) await touch.move(1, 150 + 14 * i, 250 - 6 * i);
      assert.equal(await page.$eval("#touch-stick-base", (b) => b.classList.contains("held")), true);
      await pause(400);
      // A second finger fires while the first still steers.
      const fire = await centre(page, "#touch-fire");
      await touch.start(2, fire.x, fire.y);
      assert.equal(await page.$eval("#touch-fire", (b) => b.classList.contains("held")), true);
      assert.equal(await page.$eval("#touch-stick-base", (b) => b.classList.contains("held")), true, "still steering");
      await pause(150);
      await touch.end(2);
      assert.equal(await page.$eval("#touch-stick-base", (b) => b.classList.contains("held")), true, "lifting one finger keeps the other");
      await pause(300);
      // Released: the stick springs back to centre.
      await touch.end(1);
      await pause(300);
      // Climb held for a moment.
      const climb = await centre(page, "#touch-climb");
      await touch.start(3, climb.x, climb.y);
      await pause(200);
      await touch.end(3);
      await pause(200);

      // The menu's Quit: the first tap holds the game and asks, the second leaves.
      const menu = await centre(page, "#touch-menu-open");
      await touch.start(4, menu.x, menu.y);
      await touch.end(4);
      const quit = await centre(page, "#touch-quit");
      await touch.start(5, quit.x, quit.y);
      await touch.end(5);
      await page.waitForFunction(() => window.caveflyer.paused);
      assert.equal(await page.evaluate(() => window.caveflyer.ended), false, "one tap on Quit never ends the game");
      assert.match(await page.$eval("#notice", (n) => n.textContent), /Quit again/);
      // The menu closed with the first Quit; opened again, its Quit leaves.
      assert.equal(await page.$eval("#touch-menu-items", (m) => m.hidden), true, "the menu closes after Quit");
      await touch.start(6, menu.x, menu.y);
      await touch.end(6);
      const quitAgain = await centre(page, "#touch-quit");
      await touch.start(7, quitAgain.x, quitAgain.y);
      await touch.end(7);
      const got = await waitForEnd(page);
      assert.equal(got.exit, "esc");
      const state = JSON.parse(got.state);
      assert.notEqual(state.heading, 850, "the drag turned the craft");
      assert.deepEqual([state.mouseX, state.mouseY], [320, 100], "the release recentred the stick");
      const file = await saveRecording(page, downloads);
      const recording = fs.readFileSync(file, "utf8");
      assert.match(recording, /key space/, "the second finger fired");
      assert.match(recording, /buttons right/, "climb was held");
      // Steering and firing together: a shot while the stick was off centre.
      const lines = recording.split("\n");
      const shot = lines.findIndex((l) => /key space/.test(l));
      const lastMouse = lines.slice(0, shot).reverse().find((l) => /mouse /.test(l));
      assert.ok(lastMouse && !/mouse 320 100$/.test(lastMouse), "the stick was off centre at the shot: " + lastMouse);
      assert.deepEqual(page.problems, []);
      await page.close();

      assertReplaysToTheSame(file, downloads, got);
    } finally {
      fs.rmSync(downloads, { recursive: true, force: true });
    }
  });

// The boxes of what a player must see and reach, and whether any text is cut.
const layoutOf = (page) => page.evaluate(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
  const visible = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== "hidden";
  const shown = [...document.querySelectorAll("#touch button, #bar button, #hint")].filter(visible);
  return {
    screen: box(document.getElementById("screen")),
    controls: [...document.querySelectorAll("#touch-buttons button, #touch-menu-open")].map((b) => ({ id: b.id, ...box(b) })),
    // Text that does not fit its box, by its scrolling size or an ellipsis.
    clipped: shown.filter((e) => e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1).map((e) => e.id || e.textContent),
    viewport: { w: innerWidth, h: innerHeight },
  };
});
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
const inside = (a, v) => a.x >= 0 && a.y >= 0 && a.x + a.w <= v.w + 0.5 && a.y + a.h <= v.h + 0.5;

test("a phone held sideways and upright: the picture large, the controls at its sides or below, no text cut", async () => {
  const shots = process.env.CAVEFLYER_SCREENSHOTS;
  for (const [name, width, height] of [["sideways", 844, 390], ["upright", 390, 844]]) {
    const { page } = await phonePage("?seed=5", width, height);
    await pause(300);
    const got = await layoutOf(page);
    assert.deepEqual(got.clipped, [], name + ": text cut");
    for (const c of got.controls) assert.ok(inside(c, got.viewport), `${name}: ${c.id} on the screen`);
    for (let i = 0; i < got.controls.length; ++i)
      for (let j = i + 1; j < got.controls.length; ++j)
        assert.ok(!overlaps(got.controls[i], got.controls[j]), `${name}: ${got.controls[i].id} clear of ${got.controls[j].id}`);
    if (name === "sideways") {
      // The picture takes the whole height it has.
      assert.ok(got.screen.h >= height * 0.8, `sideways: the picture is ${got.screen.h} high`);
    } else {
      // Across the top, the full width, with the fire and altitude buttons below it.
      assert.ok(got.screen.y < 2 && got.screen.w >= width - 1, "upright: the picture across the top");
      for (const c of got.controls.filter((c) => c.id !== "touch-menu-open"))
        assert.ok(c.y >= got.screen.y + got.screen.h, `upright: ${c.id} below the picture`);
    }
    if (shots) await page.screenshot({ path: path.join(shots, `phone-${name}.png`) });
    await page.close();
  }
});

test("the touch controls fade while the mouse or a pad is used and come back at the next touch", async () => {
  for (const other of ["mouse", "pad"]) {
    const { page, cdp } = await phonePage("?seed=5", 844, 390);
    const faded = () => page.$eval("#touch", (t) => t.classList.contains("faded"));
    assert.equal(await faded(), false);
    if (other === "mouse") {
      await page.mouse.move(300, 200);
      await page.mouse.move(340, 220);
    } else {
      await page.evaluate(() => {
        const pad = { index: 0, connected: true, mapping: "standard", axes: [0.8, 0, 0, 0],
          buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        navigator.getGamepads = () => [pad];
      });
    }
    await page.waitForFunction(() => document.getElementById("touch").classList.contains("faded"), { timeout: 60000 });
    const touch = fingers(cdp);
    await touch.start(1, 150, 250);
    await touch.end(1);
    assert.equal(await faded(), false, `back after ${other} use`);
    await page.close();
  }
});

// Every touch control's box with the menu open: the held buttons, the menu's button and
// its items.
const openLayoutOf = (page) => page.evaluate(() => {
  const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
  const visible = (e) => e.getClientRects().length > 0;
  return {
    held: [...document.querySelectorAll("#touch-buttons button")].map((b) => ({ id: b.id, ...box(b) })),
    menu: [...document.querySelectorAll("#touch-menu-open, #touch-menu-items button")].filter(visible)
      .map((b) => ({ id: b.id || b.textContent, ...box(b) })),
    viewport: { w: innerWidth, h: innerHeight },
  };
});

test("in every layout and size the open menu covers no button and no control another", async () => {
  const shots = process.env.CAVEFLYER_SCREENSHOTS;
  for (const [name, width, height] of [["sideways", 844, 390], ["upright", 390, 844], ["small sideways", 568, 320],
    ["small upright", 320, 568], ["tablet", 1024, 768]])
    for (const size of ["small", "medium", "large"])
      for (const side of ["left", "right"]) {
        const what = `${name}, ${size}, stick ${side}`;
        const { page, cdp } = await phonePage(`?seed=5&touch-size=${size}&touch-side=${side}`, width, height);
        const touch = fingers(cdp);
        const open = await centre(page, "#touch-menu-open");
        await touch.start(1, open.x, open.y);
        await touch.end(1);
        assert.equal(await page.$eval("#touch-menu-items", (m) => m.hidden), false, what);
        const got = await openLayoutOf(page);
        assert.ok(got.menu.length >= 10, what + ": the menu's items show");
        const all = [...got.held, ...got.menu];
        for (const c of all) assert.ok(inside(c, got.viewport), `${what}: ${c.id} on the screen`);
        for (let i = 0; i < all.length; ++i)
          for (let j = i + 1; j < all.length; ++j)
            assert.ok(!overlaps(all[i], all[j]), `${what}: ${all[i].id} clear of ${all[j].id}`);
        const menuButton = got.menu.find((c) => c.id === "touch-menu-open");
        assert.ok(menuButton.w >= 44 && menuButton.h >= 44, `${what}: Menu is ${menuButton.w} x ${menuButton.h}`);
        if (shots && size === "medium" && side === "left")
          await page.screenshot({ path: path.join(shots, `menu-${name.replace(" ", "-")}.png`) });
        await page.close();
      }
});

test("a tap anywhere on the picture goes on from a pause, beside the controls too", async () => {
  const { page, cdp } = await phonePage("?seed=5", 844, 390);
  const touch = fingers(cdp);
  const box = await page.$eval("#screen", (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
  // Left half (the stick's), the middle, the right half away from the buttons, near the top.
  for (const [fx, fy] of [[0.2, 0.5], [0.5, 0.3], [0.7, 0.6], [0.6, 0.9], [0.75, 0.15]]) {
    // Paused by the menu's Quit, as a player would pause on touch.
    const open = await centre(page, "#touch-menu-open");
    await touch.start(1, open.x, open.y);
    await touch.end(1);
    const quit = await centre(page, "#touch-quit");
    await touch.start(2, quit.x, quit.y);
    await touch.end(2);
    await page.waitForFunction(() => window.caveflyer.paused);
    await touch.start(3, box.x + box.w * fx, box.y + box.h * fy);
    await touch.end(3);
    await page.waitForFunction(() => !window.caveflyer.paused, { timeout: 5000 }).catch(() => {});
    assert.equal(await page.evaluate(() => window.caveflyer.paused), false, `a tap at ${fx}, ${fy} went on`);
  }
  assert.equal(await page.evaluate(() => window.caveflyer.ended), false);
  await page.close();
});

test("on touch the end-of-game screen offers Fly again, and a tap on it flies again", async () => {
  const { page, cdp } = await phonePage("?seed=5&fps=0&first-run-card=off", 844, 390);
  const touch = fingers(cdp);
  // Full speed ahead on the stick until the crash.
  await touch.start(1, 200, 250);
  await touch.move(1, 200, 60);
  await page.waitForFunction(() => !document.getElementById("touch-again").hidden, { timeout: 60000 });
  await touch.end(1);
  const again = await centre(page, "#touch-again");
  await pause(500);  // past the end screen's guard
  await touch.start(2, again.x, again.y);
  await touch.end(2);
  await page.waitForFunction(() => document.getElementById("touch-again").hidden, { timeout: 10000 });
  const before = await page.evaluate(() => window.caveflyer.frames());
  await page.waitForFunction((n) => window.caveflyer.frames() > n + 3, { timeout: 30000 }, before);
  assert.equal(await page.evaluate(() => window.caveflyer.ended), false);
  await page.close();
});
