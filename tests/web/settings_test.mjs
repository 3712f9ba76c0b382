// The page's settings logic without a page: what is stored comes back only when it is
// usable, and the address always wins.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const settings = require("../../src/frontend/web/page/settings.js");
const { stickReading } = require("../../src/frontend/web/page/touch.js");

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
