// The browser half of scripts/profile-web: one uncapped scripted run in Chromium under its
// sampling profiler; prints where the page's time went, by function, from the game's start
// to its last render.
//   node scripts/profile-web.mjs WEB_DIR FRAMES
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { serve } from "./serve-web.mjs";

const [webDir, frames] = process.argv.slice(2);
// puppeteer-core lives with the browser tests.
const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname), "../tests/web/package.json"));
const { default: puppeteer } = await import(require.resolve("puppeteer-core"));

const scripts = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-profile-"));
fs.writeFileSync(path.join(scripts, "turn.txt"), "seed 1\nat 0 mouse 260 100\n");
const server = await serve([path.resolve(webDir), scripts]);
const userData = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-chromium-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${userData}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args, pipe: true });
try {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  await cdp.send("Profiler.start");
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?script=turn.txt&frames=${frames}&fps=0`);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout: 600000, polling: 100 });
  const { profile } = await cdp.send("Profiler.stop");
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const name = (id) => byId.get(id).callFrame.functionName || byId.get(id).callFrame.url || "(anonymous)";
  // The page's loading and the program's compilation are left out: the run is timed from
  // the game's start too.
  const first = Math.max(0, profile.samples.findIndex((id) => /startUp|runProgram/.test(name(id))));
  let last = profile.samples.length - 1;
  while (last > first && !/renderColumn/.test(name(profile.samples[last]))) --last;
  const self = new Map();
  for (const id of profile.samples.slice(first, last + 1)) self.set(name(id), (self.get(name(id)) || 0) + 1);
  const total = last + 1 - first;
  console.log(`${total} samples, ${await page.evaluate(() => window.caveflyer.seconds)} s for the run`);
  for (const [k, c] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 20))
    console.log(`${(100 * c / total).toFixed(1).padStart(5)} %  ${k.slice(0, 110)}`);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(userData, { recursive: true, force: true });
  fs.rmSync(scripts, { recursive: true, force: true });
}
