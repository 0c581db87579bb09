// Start-up of the application beside its floor, a bare GTK 3 + WebKitGTK 4.1 window loading one small page
// from a custom scheme: from the launch and from the window's creation to the page loaded (WebKit's load
// finished, the page's load event done). Both are started plainly, no WebDriver, in alternating runs, and
// print their steps on the monotonic clock this process reads too. The bare window with the application's
// built pages shows what the pages alone cost.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { BUILD_DIR, TEST_APP, appEnv, freshHome, processGone, waitFor } from "../tests/e2e/harness.mjs";
import { processTree } from "./process-memory.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";

const RUNS = fullOrShort(6, 1);
const BARE = join(BUILD_DIR, "bench/bare_webview");
const LIMIT_MS = 30000;
const nowUs = () => Number(process.hrtime.bigint() / 1000n);

/** One launch: { window, loaded } in ms after the launch, read from the program's "<step> <label> <µs>" lines. */
function launch(program, args, env) {
  const launched = nowUs();
  const child = spawn(program, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  const steps = {};
  let text = "";
  let finished = false;
  return new Promise((resolve, reject) => {
    const finish = async (error) => {
      if (finished) return;
      finished = true;
      clearTimeout(limit);
      const tree = processTree(child.pid).map((p) => p.pid);
      child.kill("SIGKILL");
      child.stderr.destroy();
      try {
        // The next run must find none of this one's processes still at work.
        await waitFor(() => tree.every(processGone), 10000, `${program}'s processes to end`);
      } catch (gone) {
        error ??= gone;
      }
      if (error) reject(error);
      else resolve(steps);
    };
    const limit = setTimeout(
      () => finish(new Error(`${program} loaded no page within ${LIMIT_MS / 1000} s:\n${text}`)),
      LIMIT_MS,
    );
    child.on("exit", (code) => finish(new Error(`${program} exited with ${code} before its page loaded:\n${text}`)));
    child.stderr.on("data", (d) => {
      text += d;
      for (const m of text.matchAll(/^(window|loaded) (main|bare) (\d+)$/gm))
        steps[m[1]] ??= (Number(m[3]) - launched) / 1000;
      if (steps.window !== undefined && steps.loaded !== undefined) finish();
    });
  });
}

const programs = [
  ["application", () => launch(TEST_APP, [], appEnv(freshHome(), { LUMIVORNE_PAGE_STEPS: "1" }))],
  ["bare window, small page", () => launch(BARE, ["--steps"], appEnv(freshHome()))],
  [
    "bare window, the application's pages",
    () => launch(BARE, ["--steps", "--page-dir", join(BUILD_DIR, "ui-dist")], appEnv(freshHome())),
  ],
];

// A first launch of each warms the page cache and is not counted.
for (const [, run] of programs) await run();
const runs = programs.map(() => []);
for (let i = 0; i < RUNS; i++) for (const [k, [, run]] of programs.entries()) runs[k].push(await run());

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v) => `${v.toFixed(0)} ms`.padStart(8);
const [app, bare] = runs;
const wholeRatios = app.map((r, i) => r.loaded / bare[i].loaded);
const pageRatios = app.map((r, i) => (r.loaded - r.window) / (bare[i].loaded - bare[i].window));

console.log(`Start-up, ${RUNS} alternating runs (after one unmeasured run each), in ms after the launch`);
console.log(
  `  ${"program".padEnd(38)}  ${"window".padStart(8)}  ${"loaded".padStart(8)}  ${"window to loaded".padStart(16)}`,
);
for (const [k, [name]] of programs.entries())
  for (const r of runs[k])
    console.log(`  ${name.padEnd(38)}  ${ms(r.window)}  ${ms(r.loaded)}  ${ms(r.loaded - r.window).padStart(16)}`);
const range = (values) => `${Math.min(...values).toFixed(2)}x to ${Math.max(...values).toFixed(2)}x`;
console.log(`  launch to loaded, application against the bare window, run by run: ${range(wholeRatios)}`);
console.log(`  window to loaded, application against the bare window, run by run: ${range(pageRatios)}`);

recordFigure("startup.app.loaded.ms", median(app.map((r) => r.loaded)));
recordFigure("startup.bare.loaded.ms", median(bare.map((r) => r.loaded)));
recordFigure("startup.app.page.ms", median(app.map((r) => r.loaded - r.window)));
recordFigure("startup.bare.page.ms", median(bare.map((r) => r.loaded - r.window)));
recordFigure("startup.worst.ratio", Math.max(...wholeRatios));
process.exit(0);
