// A served page in a headless Chromium of its own, for the measuring scripts: the web
// directory and a folder of scripted runs served together, a fresh profile, and all of it
// removed again by close().
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { serve } from "./serve-web.mjs";

// scripts: { name: text } written to a temporary folder served beside the page; extraArgs:
// more of Chromium's command-line switches.
export async function openPage(webDir, scripts, extraArgs = []) {
  // puppeteer-core lives with the browser tests.
  const require = createRequire(path.resolve(path.dirname(new URL(import.meta.url).pathname), "../tests/web/package.json"));
  const { default: puppeteer } = await import(require.resolve("puppeteer-core"));
  const scriptDir = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-measure-"));
  for (const [name, text] of Object.entries(scripts)) fs.writeFileSync(path.join(scriptDir, name), text);
  const server = await serve([path.resolve(webDir), scriptDir]);
  const userData = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${userData}`];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  args.push(...extraArgs);
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args, pipe: true });
  const close = async () => {
    await browser.close();
    server.close();
    fs.rmSync(userData, { recursive: true, force: true });
    fs.rmSync(scriptDir, { recursive: true, force: true });
  };
  try {
    return { page: await browser.newPage(), origin: `http://127.0.0.1:${server.address().port}`, close };
  } catch (e) {
    await close();
    throw e;
  }
}
