// The browser half of measure/profile-web: one uncapped scripted run in Chromium under its
// sampling profiler; prints where the page's time went, by function, from the game's start
// to its last render.
//   node measure/profile-web.mjs WEB_DIR FRAMES
import { openPage } from "../tools/page-run.mjs";

const [webDir, frames] = process.argv.slice(2);
const { page, origin, close } = await openPage(webDir, { "turn.txt": "seed 1\nat 0 mouse 260 100\n" });
try {
  const cdp = await page.createCDPSession();
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  await cdp.send("Profiler.start");
  await page.goto(`${origin}/index.html?script=turn.txt&frames=${frames}&fps=0`);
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
  await close();
}
