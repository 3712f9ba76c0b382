// What the browser tests share: the page served from build-web/ (with the fixtures beside
// it), a system Chromium driven by puppeteer-core, the native program for the reference
// run, and a reader for its indexed PNGs.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { spawnSync, execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";
import { serve } from "../../tools/serve-web.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const fixtures = path.join(here, "fixtures");
const root = path.resolve(here, "../..");
export const webDir = process.env.CAVEFLYER_WEB_DIR || path.join(root, "build-web");
export const nativeBinary = process.env.CAVEFLYER_BINARY || path.join(root, "build", "caveflyer");

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("which", [name], { encoding: "utf8" }).trim();
    } catch {}
  }
  return "/usr/bin/chromium";
}

// One server and one browser for a test file; close() ends both. The page's folder and
// the fixtures are served, and `moreDirs` beside them.
export async function startBrowser(moreDirs = []) {
  const server = await serve([webDir, fixtures, ...moreDirs]);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-chromium-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
    "--window-size=1024,800"];
  // Chromium refuses to start its sandbox as root.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, args, pipe: true });
  return {
    base,
    browser,
    async close() {
      await browser.close();
      server.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page with `query`; `page.problems` collects the page's uncaught errors.
export async function openPage(session, query) {
  const page = await session.browser.newPage();
  page.problems = [];
  page.on("pageerror", (error) => page.problems.push(String(error)));
  await page.goto(session.base + "index.html" + query);
  return page;
}

export async function waitForEnd(page, timeout = 60000) {
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout });
  return page.evaluate(() => ({
    exit: window.caveflyer.exit,
    status: window.caveflyer.status,
    screen: window.caveflyer.screen(),
    palette: window.caveflyer.palette(),
    state: window.caveflyer.state(),
    errors: window.caveflyer.errors.slice(),
    screenshot: window.caveflyer.screenshot(),
  }));
}

// The native headless run with `args`, in a scratch folder holding the fixtures; its
// state dump and screen.
export function nativeRun(args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-native-"));
  try {
    for (const f of fs.readdirSync(fixtures)) fs.copyFileSync(path.join(fixtures, f), path.join(dir, f));
    const view = args.includes("--view-scale");
    const run = spawnSync(nativeBinary, ["--headless", ...args, "--dump-state", "state.json", "--screenshot", "screen.png",
      ...(view ? ["--view-screenshot", "view.png"] : [])], { cwd: dir, encoding: "utf8" });
    if (run.status !== 0) throw new Error(`native run failed (${run.status}): ${run.stderr}`);
    const png = readIndexedPng(fs.readFileSync(path.join(dir, "screen.png")));
    return { state: fs.readFileSync(path.join(dir, "state.json"), "utf8"), screen: png.pixels, palette: png.palette,
      stdout: run.stdout,
      view: view ? readIndexedPng(fs.readFileSync(path.join(dir, "view.png"))) : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// An 8-bit indexed PNG: its colour indices row by row and its colour table (8-bit values).
export function readIndexedPng(bytes) {
  let at = 8, width = 0, height = 0, palette = [];
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3) throw new Error("not an 8-bit indexed PNG");
    } else if (type === "PLTE") palette = Array.from(body);
    else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const pixels = new Array(width * height);
  const previous = new Uint8Array(width), row = new Uint8Array(width);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    for (let x = 0; x < width; ++x) {
      const v = raw[y * (width + 1) + 1 + x], a = x > 0 ? row[x - 1] : 0, b = previous[x], c = x > 0 ? previous[x - 1] : 0;
      let p = v;
      if (filter === 1) p = v + a;
      else if (filter === 2) p = v + b;
      else if (filter === 3) p = v + ((a + b) >> 1);
      else if (filter === 4) {
        const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        p = v + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
      }
      row[x] = p & 255;
      pixels[y * width + x] = row[x];
    }
    previous.set(row);
  }
  return { width, height, palette, pixels };
}

// The state dump's lines but the two that follow the real clock (a live page runs on it,
// a headless replay on the virtual one).
export const clockFree = (state) =>
  state.split("\n").filter((line) => !/"(framesPerSecond|fpsClock)"/.test(line)).join("\n");

// The native headless replay of a recording: its state dump and screen.
export function replayNatively(file, dir) {
  const state = path.join(dir, "replay.json"), screen = path.join(dir, "replay.png");
  const run = spawnSync(nativeBinary, ["--headless", "--script", file, "--dump-state", state, "--screenshot", screen],
    { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`native replay failed (${run.status}): ${run.stderr}`);
  return { state: fs.readFileSync(state, "utf8"), screen: readIndexedPng(fs.readFileSync(screen)).pixels };
}

// The native replay of `file` ends exactly where the page did: the same state, but for
// the clock, and the same screen, pixel for pixel.
export function assertReplaysToTheSame(file, dir, ended) {
  const replay = replayNatively(file, dir);
  assert.equal(clockFree(replay.state), clockFree(ended.state));
  assert.equal(differingPixels(ended.screen, replay.screen), 0);
}

export async function saveRecording(page, dir) {
  const cdp = await page.createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: dir });
  await page.click("#end-save");
  const file = path.join(dir, "caveflyer-recording.txt");
  for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((resolve) => setTimeout(resolve, 50));
  return file;
}

// The number of places where two screens differ.
export function differingPixels(a, b) {
  let n = Math.abs(a.length - b.length);
  for (let i = 0; i < Math.min(a.length, b.length); ++i) if (a[i] !== b[i]) ++n;
  return n;
}
