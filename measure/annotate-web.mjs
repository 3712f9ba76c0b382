// The browser half of measure/annotate-web: one uncapped scripted run in a Chromium whose
// V8 writes its machine code for perf (jit-PID.dump files in the current folder).
//   node measure/annotate-web.mjs WEB_DIR FRAMES
import { openPage } from "../tools/page-run.mjs";

const [webDir, frames] = process.argv.slice(2);
// The renderer's sandbox would keep V8 from writing its code files; the page is our own,
// served on loopback, for the length of one run.
const { page, origin, close } = await openPage(webDir, { "turn.txt": "seed 1\nat 0 mouse 260 100\n" },
                                               ["--js-flags=--perf-prof", "--no-sandbox"]);
try {
  await page.goto(`${origin}/index.html?script=turn.txt&frames=${frames}&fps=0`);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout: 600000, polling: 100 });
  console.log(`${frames} frames in ${await page.evaluate(() => window.caveflyer.seconds)} s`);
} finally {
  await close();
}
