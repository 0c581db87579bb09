// Start-up, memory, executable size and invoke round trip of the real application.
import { statSync, mkdtempSync } from "node:fs";
import { treePssKiB } from "./process-memory.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { APP, BUILD_DIR, startApp, waitFor } from "../tests/e2e/harness.mjs";

const rows = [];
const t0 = performance.now();
const app = await startApp();
await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000);
rows.push(["start-up under WebDriver to first page load (bench/start_up_bench.mjs: plainly)", `${(performance.now() - t0).toFixed(0)} ms`]);

await new Promise((r) => setTimeout(r, fullOrShort(3000, 500)));
rows.push(["idle memory, PSS (application + web processes)", `${(treePssKiB(app.pid) / 1024).toFixed(1)} MiB`]);
rows.push(["executable with embedded UI (with debug information)", `${(statSync(APP).size / 1024 / 1024).toFixed(2)} MiB`]);
const stripped = join(mkdtempSync(join(tmpdir(), "lv-bench-")), "stripped");
if (spawnSync("strip", ["-o", stripped, APP]).status === 0)
  rows.push(["executable with embedded UI (stripped)", `${(statSync(stripped).size / 1024 / 1024).toFixed(2)} MiB`]);

const rtt = await app.driver.executeAsyncScript(function (done) {
  const b = window.__LV_IPC__;
  const once = () => b.send("floating_transparency_supported", "{}").then(JSON.parse);
  (async () => {
    const times = [];
    const start = performance.now();
    for (let i = 0; i < 1000; i++) {
      const s = performance.now();
      await once();
      times.push(performance.now() - s);
    }
    times.sort((a, b) => a - b);
    done({ median: times[500], p99: times[990], mean: (performance.now() - start) / 1000 });
  })();
});
// The same round trip in a bare WebKitGTK window that answers each script message at once.
const bare = spawnSync(join(BUILD_DIR, "bench/bare_webview"), ["--round-trips"], { encoding: "utf8", timeout: 60000 });
const bareMs = Number(bare.stdout.trim());
if (bare.status !== 0 || !(bareMs > 0)) throw new Error(`bare_webview --round-trips failed: ${bare.status} ${bare.stderr}`);
rows.push(["invoke round trip, synchronous command (median of 1000)", `${rtt.median.toFixed(3)} ms`]);
rows.push(["invoke round trip, 99th percentile", `${rtt.p99.toFixed(3)} ms`]);
rows.push(["invoke round trip, mean of 1000 (the page's clock is coarse)", `${rtt.mean.toFixed(3)} ms`]);
// The page's clock rounds single calls, so the no-op floor is the mean.
recordFigure("invoke.mean.ms", rtt.mean);
rows.push(["script message round trip, bare WebKitGTK window (mean of 2000)", `${bareMs.toFixed(3)} ms`]);
recordFigure("invoke.bare.mean.ms", bareMs);

// One event to the page: from an emit request leaving the page until the page's handler runs. This is the
// leg a keypad answer takes after the last piece of its request reached the back end (that request's own
// answer travels back meanwhile), so it is timed without waiting for the emit's answer first.
const eventMs = await app.driver.executeAsyncScript(function (done) {
  const b = window.__LV_IPC__;
  const post = (name, body) => b.send(name, JSON.stringify(body)).then(JSON.parse);
  let wake = () => undefined;
  b.on("lv_bench_ping", () => wake());
  const once = async () => {
    const arrived = new Promise((r) => (wake = r));
    const started = performance.now();
    const answered = post("plugin:event|emit", { event: "lv_bench_ping", payload: null });
    await arrived;
    const took = performance.now() - started;
    await answered;
    return took;
  };
  (async () => {
    await post("plugin:event|listen", { event: "lv_bench_ping" });
    for (let i = 0; i < 50; i++) await once();
    let total = 0;
    for (let i = 0; i < 1000; i++) total += await once();
    done(total / 1000);
  })();
});
rows.push(["emit request to the page's event handler, mean of 1000", `${eventMs.toFixed(3)} ms`]);
recordFigure("event.delivery.ms", eventMs);
await app.stop();

const width = Math.max(...rows.map((r) => r[0].length));
console.log("Shell benchmarks");
for (const [k, v] of rows) console.log(`  ${k.padEnd(width)}  ${v}`);
process.exit(0);
