// The browser half of scripts/measure-web: one uncapped scripted run in Chromium, timed
// inside the page. Prints "RENDERS SECONDS".
//   node scripts/measure-web.mjs WEB_DIR SCRIPT_FILE FRAMES
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { serve } from "./serve-web.mjs";

const [webDir, scriptFile, frames] = process.argv.slice(2);
// puppeteer-core lives with the browser tests.
const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname), "../tests/web/package.json"));
const { default: puppeteer } = await import(require.resolve("puppeteer-core"));

const scripts = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-measure-"));
fs.copyFileSync(scriptFile, path.join(scripts, "measure.txt"));
const server = await serve([path.resolve(webDir), scripts]);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-chromium-"));
const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args, pipe: true });
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html?script=measure.txt&frames=${frames}&fps=0`);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout: 600000, polling: 100 });
  const result = await page.evaluate(() => ({ state: window.caveflyer.state(), seconds: window.caveflyer.seconds }));
  console.log(JSON.parse(result.state).renders, result.seconds);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
  fs.rmSync(scripts, { recursive: true, force: true });
}
