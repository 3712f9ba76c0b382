// The page's settings logic without a page: what is stored comes back only when it is
// usable, and the address always wins.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const settings = require("../../src/frontend/web/page/settings.js");
const { stickReading, stickAxes } = require("../../src/frontend/web/page/touch.js");

test("the program's query: stored settings under the address's own, the page's keys kept out", () => {
  const cases = [
    [{}, "", ""],
    [{}, "?seed=3", "?seed=3"],
    [{ "view-scale": "2" }, "", "?view-scale=2"],
    [{ "view-scale": "2" }, "?view-scale=1", "?view-scale=1"],
    [{ "view-scale": "2", "stick-marker": "off" }, "?seed=1", "?view-scale=2&stick-marker=off&seed=1"],
    // Bare keys and escapes pass as written, for the program to judge.
    [{}, "?no-mouse&fps=0", "?no-mouse&fps=0"],
    [{}, "?seed=%0A", "?seed=%0A"],
    // The touch controls' settings are the page's, never the program's.
    [{ "touch-size": "large" }, "?touch-side=right&seed=2", "?seed=2"],
  ];
  for (const [stored, search, want] of cases) assert.equal(settings.programQuery(stored, search), want, search);
});

test("a stored entry is used only when it is one the page knows and can use", () => {
  assert.deepEqual(settings.parseStored(""), {});
  assert.deepEqual(settings.parseStored("{broken"), {});
  assert.deepEqual(settings.parseStored("[1,2]"), {});
  assert.deepEqual(settings.parseStored('"text"'), {});
  assert.deepEqual(settings.parseStored(JSON.stringify({
    "view-scale": "9", "stick-marker": "off", "mouse-sensitivity": "2&seed=1", "touch-side": "right",
    "dump-state": "x.json", "gamepad-dead-zone": 0.2,
  })), { "stick-marker": "off", "touch-side": "right" });
});

test("the page's own settings: the address, else storage, else the default", () => {
  assert.equal(settings.pageSetting({}, "", "touch-size"), "medium");
  assert.equal(settings.pageSetting({ "touch-size": "small" }, "", "touch-size"), "small");
  assert.equal(settings.pageSetting({ "touch-size": "small" }, "?touch-size=large", "touch-size"), "large");
  assert.equal(settings.pageSetting({ "touch-size": "small" }, "?touch-size=huge", "touch-size"), "small");
});

test("storage that throws (switched off, full) leaves the defaults", () => {
  const broken = { getItem() { throw new Error("denied"); }, setItem() { throw new Error("full"); }, removeItem() { throw new Error("denied"); } };
  assert.deepEqual(settings.load(broken), {});
  assert.equal(settings.save(broken, { "view-scale": "2" }), false);
  settings.reset(broken);
});

test("the touch stick: full deflection at the radius, each axis by itself", () => {
  assert.deepEqual(stickReading(0, 0, 60), [0, 0]);
  assert.deepEqual(stickReading(30, -60, 60), [0.5, -1]);
  assert.deepEqual(stickReading(600, 0, 60), [1, 0]);
  assert.deepEqual(stickReading(-90, 15, 60), [-1, 0.25]);
});

test("past its dead zone the touch stick starts at the game's first turning and moving step", () => {
  // What the program makes of an axis value (gamepad.cpp: dead zone, then the share of the
  // travel, rounded) and what the game makes of the position: a turn beyond 349 or below
  // 291, a move beyond 105 or below 95.
  const place = (v, dz, centre, low, high) => {
    const raw = Math.max(-32768, Math.min(32767, Math.round(v * 32767)));
    const u = Math.max(-1, Math.min(1, raw / 32767)), beyond = Math.abs(u) - dz;
    if (beyond <= 0) return centre;
    const d = Math.sign(u) * beyond / (1 - dz);
    return centre + Math.round(d * (d < 0 ? centre - low : high - centre));
  };
  for (const dz of [0, 0.12, 0.3]) {
    assert.deepEqual(stickAxes([0, 0], dz), [0, 0]);
    const [x, y] = stickAxes([0.001, 0.001], dz), [nx, ny] = stickAxes([-0.001, -0.001], dz);
    assert.ok(place(x, dz, 320, 0, 630) >= 350 && place(x, dz, 320, 0, 630) <= 352, `dz ${dz}: right ${place(x, dz, 320, 0, 630)}`);
    assert.ok(place(nx, dz, 320, 0, 630) <= 290 && place(nx, dz, 320, 0, 630) >= 288, `dz ${dz}: left`);
    assert.ok(place(y, dz, 100, 0, 199) >= 106 && place(y, dz, 100, 0, 199) <= 108, `dz ${dz}: back`);
    assert.ok(place(ny, dz, 100, 0, 199) <= 94 && place(ny, dz, 100, 0, 199) >= 92, `dz ${dz}: forward`);
    // Full travel is still full.
    assert.deepEqual(stickAxes([1, -1], dz).map((v) => Math.round(v * 1e9) / 1e9), [1, -1]);
  }
});
