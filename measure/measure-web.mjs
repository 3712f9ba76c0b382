// The measuring half of measure/measure-web: rounds of one native run and one page run of
// the same script, one after the other, so that both sides of a round meet the machine in
// the same state. One Chromium serves every round: from the second on, the page starts
// from the browser's cache of its compiled program, as it does for a returning player.
// Prints one line a round, "NATIVE_RENDERS NATIVE_SECONDS PAGE_RENDERS PAGE_SECONDS".
//   node measure/measure-web.mjs WEB_DIR SCRIPT_FILE FRAMES ROUNDS NATIVE_PROGRAM
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { openPage } from "../tools/page-run.mjs";

const [webDir, scriptFile, frames, rounds, nativeProgram] = process.argv.slice(2);
const dumpDir = fs.mkdtempSync(path.join(os.tmpdir(), "caveflyer-measure-"));
const dump = path.join(dumpDir, "state.json");
const renders = (state) => JSON.parse(state).renders;

// The native side: the whole process, start-up included, by the wall clock.
function nativeRun() {
  const start = process.hrtime.bigint();
  const run = spawnSync(nativeProgram, ["--headless", "--script", scriptFile, "--frames", frames, "--dump-state", dump],
                        { stdio: ["ignore", "ignore", "inherit"] });
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) throw new Error(`${nativeProgram} ended with status ${run.status}`);
  return [renders(fs.readFileSync(dump, "utf8")), seconds];
}

const { page, origin, close } = await openPage(webDir, { "measure.txt": fs.readFileSync(scriptFile, "utf8") });
try {
  for (let round = 0; round < Number(rounds); ++round) {
    const [nativeRenders, nativeSeconds] = nativeRun();
    // The page times itself from the game's start.
    await page.goto(`${origin}/index.html?script=measure.txt&frames=${frames}&fps=0`);
    await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout: 600000, polling: 100 });
    const result = await page.evaluate(() => ({ state: window.caveflyer.state(), seconds: window.caveflyer.seconds }));
    console.log(nativeRenders, nativeSeconds, renders(result.state), result.seconds);
  }
} finally {
  await close();
  fs.rmSync(dumpDir, { recursive: true, force: true });
}
