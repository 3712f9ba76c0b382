// The page as an app: installable, playing offline from its service worker's copy, the
// copy replaced by a new build on the next visit, and the program not fetched twice.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startBrowser, webDir, fixtures } from "./harness.mjs";
import { serve } from "../../tools/serve-web.mjs";

// A copy of the site of its own, so the test can put a "new build" in its place.
let session, site, server, base;
before(async () => {
  session = await startBrowser();
  site = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-site-"));
  for (const f of fs.readdirSync(webDir)) fs.copyFileSync(path.join(webDir, f), path.join(site, f));
  server = await serve([site, fixtures]);
  base = `http://127.0.0.1:${server.address().port}/`;
});
after(async () => {
  server.close();
  await session.close();
  fs.rmSync(site, { recursive: true, force: true });
});

const version = (dir) => fs.readFileSync(path.join(dir, "sw.js"), "utf8").match(/const version = "([^"]+)"/)[1];
const cacheNames = (page) => page.evaluate(() => caches.keys());
async function controlled(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  if (!(await page.evaluate(() => !!navigator.serviceWorker.controller))) await page.reload();
  await page.waitForFunction(() => !!navigator.serviceWorker.controller, { timeout: 60000 });
}
async function plays(page) {
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.running, { timeout: 30000 });
  const start = await page.evaluate(() => window.caveflyer.frames());
  await page.waitForFunction((n) => window.caveflyer.frames() > n + 3, { timeout: 60000 }, start);
}

test("installable, and offline it starts and plays from the copy", async () => {
  const page = await session.browser.newPage();
  await page.goto(base + "index.html?seed=4");
  await controlled(page);
  assert.deepEqual(await cacheNames(page), ["caveflyer-" + version(site)]);
  const cdp = await page.createCDPSession();
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, []);
  const manifest = await cdp.send("Page.getAppManifest");
  assert.deepEqual(manifest.errors, []);
  assert.match(manifest.data, /"icon-512\.png"/);

  // Offline as the browser sees it, and the server gone too, so nothing can come from it.
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  const port = server.address().port;
  server.close();
  server.closeAllConnections();
  try {
    // A cold start offline: the copy serves the page and the program, the address's query
    // included.
    await page.reload();
    await plays(page);
    const network = await page.evaluate(() => fetch("flight.txt").then(() => "fetched", () => "failed"));
    assert.equal(network, "failed", "the network really is off");
  } finally {
    await cdp.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
    await new Promise((resolve) => server.listen(port, "127.0.0.1", resolve));
  }
  await page.close();
});

test("a new build replaces the old copy on the next visit", async () => {
  const page = await session.browser.newPage();
  await page.goto(base + "index.html?seed=4");
  await controlled(page);
  const old = "caveflyer-" + version(site);
  assert.deepEqual(await cacheNames(page), [old]);
  // The new build: another stylesheet, and the service worker named after it.
  fs.appendFileSync(path.join(site, "page.css"), "\n/* the new build */\n");
  const sw = fs.readFileSync(path.join(site, "sw.js"), "utf8").replace(/const version = "[^"]+"/, 'const version = "newbuild"');
  fs.writeFileSync(path.join(site, "sw.js"), sw);
  await page.reload();
  await page.waitForFunction(async () => {
    const names = await caches.keys();
    return names.length === 1 && names[0] === "caveflyer-newbuild";
  }, { timeout: 60000, polling: 200 });
  await page.reload();
  await plays(page);
  const css = await page.evaluate(() => fetch("page.css").then((r) => r.text()));
  assert.match(css, /the new build/);
  await page.close();
});

test("a second load of the program is a 304 or comes from a cache", async () => {
  // A fresh profile, whose HTTP cache has never seen the program.
  const context = await session.browser.createBrowserContext();
  const page = await context.newPage();
  const cdp = await page.createCDPSession();
  // Past the service worker too, so the server's validators are what is tested.
  await cdp.send("Network.enable");
  await cdp.send("Network.setBypassServiceWorker", { bypass: true });
  const loads = [];
  page.on("response", (r) => {
    if (r.url().endsWith("/caveflyer.wasm")) loads.push({ status: r.status(), cached: r.fromCache(), encoding: r.headers()["content-encoding"] });
  });
  await page.goto(base + "index.html?seed=4");
  await plays(page);
  await page.reload();
  await plays(page);
  await context.close();
  assert.equal(loads.length, 2, JSON.stringify(loads));
  assert.equal(loads[0].status, 200);
  assert.equal(loads[0].encoding, "gzip");
  assert.ok(loads[1].status === 304 || loads[1].cached, JSON.stringify(loads[1]));
});
