// What the page tells the player: each ending as the program left it, the settings kept
// in the browser's storage, values from the address shown back safely, and a page opened
// from disk saying how to serve it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { startBrowser, openPage, waitForEnd, nativeRun, differingPixels, webDir } from "./harness.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

// Each way a game ends, scripted so the native program runs the same game.
const endings = [
  { name: "Esc in flight", query: "?script=quit.txt", native: ["--script", "quit.txt"], exit: "esc" },
  { name: "Esc on the end-of-game screen", query: "?script=crash_quit.txt", native: ["--script", "crash_quit.txt"],
    exit: "end-screen-esc" },
  { name: "no pointer device", query: "?script=enter.txt&no-mouse", native: ["--script", "enter.txt", "--no-mouse"],
    exit: "no-mouse" },
  { name: "the frame limit", query: "?script=flight.txt&frames=30", native: ["--script", "flight.txt", "--frames", "30"],
    exit: "frames" },
  { name: "the script's end, on the end-of-game screen", query: "?script=crash.txt", native: ["--script", "crash.txt"],
    exit: "script-end" },
];

for (const ending of endings)
  test(`the end shows what the program ended with: ${ending.name}`, async () => {
    const page = await openPage(session, ending.query + "&fps=0");
    const got = await waitForEnd(page);
    const shown = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      const text = document.getElementById("end-text"), end = document.getElementById("end");
      return { textShown: !text.hidden, text: text.textContent, picture: !document.getElementById("screen-box").hidden,
        pictureBox: box(document.getElementById("screen")), strip: box(end), stripShown: !end.hidden,
        buttons: [...end.querySelectorAll("button")].filter((b) => !b.hidden).map((b) => b.textContent) };
    });
    await page.close();
    const want = nativeRun(ending.native);
    assert.equal(got.exit, ending.exit);
    assert.equal(got.state, want.state);
    assert.equal(differingPixels(got.screen, want.screen), 0);
    // The program's text display (its standard output) when it left the graphics screen;
    // the picture, untouched, when it ended on it.
    const printed = want.stdout.replace(/\x1b\[[0-9;]*m/g, "").replace(/\n$/, "");
    assert.equal(shown.textShown, printed !== "", "the text display is shown exactly when the program printed");
    if (printed !== "") assert.equal(shown.text, printed);
    assert.equal(shown.picture, printed === "", "the picture gives way to the text display");
    if (ending.exit === "esc") assert.match(shown.text, /thanks for flying/);
    // The buttons sit in the strip under the picture, never over it.
    assert.ok(shown.stripShown);
    assert.ok(shown.buttons.includes("Fly again"));
    if (shown.picture) assert.ok(shown.strip.y >= shown.pictureBox.y + shown.pictureBox.h - 0.5, "the strip is below the picture");
  });

test("settings: kept in storage, the address wins, and reset clears them", async () => {
  const page = await openPage(session, "?script=flight.txt&frames=5&fps=0");
  await waitForEnd(page);
  // Chosen in the panel and saved: the page starts again with them.
  await page.click("#settings-open");
  await page.select("#settings select[name=view-scale]", "2");
  await page.select("#settings select[name=stick-marker]", "off");
  await page.select("#settings select[name=touch-size]", "large");
  await Promise.all([page.waitForNavigation(), page.click("#settings-save")]);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("caveflyer.settings")));
  assert.deepEqual(stored, { "stick-marker": "off", "view-scale": "2", "touch-size": "large", "touch-side": "left" });
  const got = await waitForEnd(page);
  // The program got the stored view scale: its picture is 640 x 400.
  assert.equal(Buffer.from(got.screenshot).readUInt32BE(16), 640);
  assert.equal(await page.$eval("#touch", (t) => t.style.getPropertyValue("--touch")), "92px");

  // The address wins over what is stored.
  await page.goto(session.base + "index.html?script=flight.txt&frames=5&fps=0&view-scale=1&touch-size=small");
  const addressed = await waitForEnd(page);
  assert.equal(Buffer.from(addressed.screenshot).readUInt32BE(16), 320);
  assert.equal(await page.$eval("#touch", (t) => t.style.getPropertyValue("--touch")), "56px");

  // A damaged entry is ignored, not fatal.
  await page.evaluate(() => localStorage.setItem("caveflyer.settings", "{not json"));
  await page.goto(session.base + "index.html?script=flight.txt&frames=5&fps=0");
  assert.equal((await waitForEnd(page)).status, 0);

  await page.evaluate(() => localStorage.setItem("caveflyer.settings", JSON.stringify({ "view-scale": "3" })));
  await page.click("#settings-open");
  await Promise.all([page.waitForNavigation(), page.click("#settings-reset")]);
  assert.equal(await page.evaluate(() => localStorage.getItem("caveflyer.settings")), null);
  const reset = await waitForEnd(page);
  assert.equal(Buffer.from(reset.screenshot).readUInt32BE(16), 320);
  await page.close();
});

test("a value from the address is shown back escaped and cut: it cannot forge a line", async () => {
  for (const query of ["?seed=1%0Acaveflyer:%20all%20is%20well", "?no-mouse=1%0D%0Aforged", `?x${"y".repeat(3000)}=1`]) {
    const page = await openPage(session, query);
    const got = await waitForEnd(page);
    const text = await page.$eval("#end-text", (e) => e.textContent);
    await page.close();
    assert.equal(got.status, 2, query);
    const lines = text.split("\n");
    assert.equal(lines.length, 1, `${query}: one line, got ${JSON.stringify(text)}`);
    assert.ok(text.length < 300, `${query}: cut, ${text.length} characters`);
    assert.ok(!/[\r\n]/.test(got.errors.join("")), query);
  }
});

test("opened from disk, the page says it must be served, and how", async () => {
  const page = await session.browser.newPage();
  await page.goto(pathToFileURL(path.join(webDir, "index.html")).href);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.unserved, { timeout: 60000 });
  const text = await page.$eval("#unserved", (e) => (e.hidden ? "" : e.innerText));
  await page.close();
  assert.match(text, /has to be served/);
  assert.match(text, /\.\/play --web/);
});

test("settings: the form allows what the program allows, and a stored value it refuses is dropped", async () => {
  const page = await openPage(session, "?script=flight.txt&frames=5&fps=0");
  await waitForEnd(page);
  await page.click("#settings-open");
  const refused = [
    ["mouse-sensitivity", "99999"], ["mouse-sensitivity", "0"], ["mouse-sensitivity", "."],
    ["mouse-sensitivity", "1..2"], ["gamepad-dead-zone", "0.95"], ["gamepad-dead-zone", "5"],
    ["gamepad-dead-zone", "2."],
  ];
  for (const [name, value] of refused) {
    for (const other of ["mouse-sensitivity", "gamepad-dead-zone"])
      await page.$eval(`#settings input[name=${other}]`, (e) => { e.value = ""; });
    await page.$eval(`#settings input[name=${name}]`, (e, v) => { e.value = v; }, value);
    await page.click("#settings-save");
    const why = await page.$eval(`#why-${name}`, (e) => ({ hidden: e.hidden, text: e.textContent }));
    assert.equal(why.hidden, false, `${name} = ${value} was let through`);
    // The program's own words: what it allows.
    assert.match(why.text, /expected .*(from|above)/, why.text);
    assert.equal(await page.evaluate(() => localStorage.getItem("caveflyer.settings")), null);
  }
  await page.$eval("#settings input[name=gamepad-dead-zone]", (e) => { e.value = ""; });
  await page.$eval("#settings input[name=mouse-sensitivity]", (e) => { e.value = "0.5"; });
  await Promise.all([page.waitForNavigation(), page.click("#settings-save")]);
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem("caveflyer.settings")))["mouse-sensitivity"], "0.5");
  await waitForEnd(page);

  // Stored before this check existed: the game runs without it, says so, and forgets it.
  await page.evaluate(() => localStorage.setItem("caveflyer.settings",
    JSON.stringify({ "mouse-sensitivity": "99999", "gamepad-dead-zone": "0.2", "view-scale": "2" })));
  await page.goto(session.base + "index.html?script=flight.txt&frames=5&fps=0");
  const got = await waitForEnd(page);
  assert.equal(got.status, 0);
  const left = JSON.parse(await page.evaluate(() => localStorage.getItem("caveflyer.settings")));
  assert.deepEqual(left, { "gamepad-dead-zone": "0.2", "view-scale": "2" });
  const errors = await page.evaluate(() => window.caveflyer.errors.join("\n"));
  assert.match(errors, /stored setting mouse-sensitivity was dropped: mouse-sensitivity: expected/);
  // The rest still reached the program: its picture is 640 wide.
  assert.equal(Buffer.from(got.screenshot).readUInt32BE(16), 640);
  await page.close();
});
