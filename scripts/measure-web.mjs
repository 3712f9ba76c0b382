// The browser half of scripts/measure-web: one uncapped scripted run in Chromium, timed
// inside the page. Prints "RENDERS SECONDS".
//   node scripts/measure-web.mjs WEB_DIR SCRIPT_FILE FRAMES
import fs from "node:fs";
import { openPage } from "./page-run.mjs";

const [webDir, scriptFile, frames] = process.argv.slice(2);
const { page, origin, close } = await openPage(webDir, { "measure.txt": fs.readFileSync(scriptFile, "utf8") });
try {
  await page.goto(`${origin}/index.html?script=measure.txt&frames=${frames}&fps=0`);
  await page.waitForFunction(() => window.caveflyer && window.caveflyer.ended, { timeout: 600000, polling: 100 });
  const result = await page.evaluate(() => ({ state: window.caveflyer.state(), seconds: window.caveflyer.seconds }));
  console.log(JSON.parse(result.state).renders, result.seconds);
} finally {
  await close();
}
