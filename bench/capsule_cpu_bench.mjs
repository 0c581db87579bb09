// CPU use of the idle capsule with its live polling against the stand-in monitor, beside the main window
// idle in the same run: percent of one core per process, from the tick counts in /proc.
import { freshHome, invoke, startApp, waitFor } from "../tests/e2e/harness.mjs";
import { MONITOR_ENV, stopStandIn } from "../tests/e2e/monitor-fixture.mjs";
import { cpuOver, webProcesses } from "./process-cpu.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";

const IDLE_MS = fullOrShort(60_000, 2_000);
const SETTLE_MS = fullOrShort(5_000, 1_000);

const home = freshHome();
const app = await startApp({ home, env: MONITOR_ENV });
try {
  const { driver } = app;
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 30000, "the main page");
  const started = await invoke(driver, "monitor_start");
  if (!started.ok) throw new Error(`monitor_start: ${JSON.stringify(started.value)}`);
  const [mainWeb] = webProcesses(app.pid);

  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const [mainAlone, appAlone] = await cpuOver([mainWeb, app.pid], IDLE_MS);

  await invoke(driver, "floating_toggle", { open: true, config: {} });
  const capsuleWeb = await waitFor(() => webProcesses(app.pid).find((pid) => pid !== mainWeb), 30000, "the capsule's web process");
  await new Promise((r) => setTimeout(r, SETTLE_MS));
  const [capsule, main, appWithCapsule] = await cpuOver([capsuleWeb, mainWeb, app.pid], IDLE_MS);

  const pct = (v) => `${v.toFixed(2)} %`.padStart(10);
  console.log(`idle CPU over ${IDLE_MS / 1000} s, percent of one core (capsule polling the stand-in monitor every 2 s)`);
  console.log("process".padEnd(40) + "main only".padStart(10) + "with capsule".padStart(14));
  console.log("capsule web process".padEnd(40) + "".padStart(10) + pct(capsule).padStart(14));
  console.log("main window web process".padEnd(40) + pct(mainAlone) + pct(main).padStart(14));
  console.log("application process".padEnd(40) + pct(appAlone) + pct(appWithCapsule).padStart(14));
  recordFigure("capsule.cpu.pct", capsule);
  recordFigure("capsule.app.cpu.pct", appWithCapsule);
  recordFigure("main.idle.cpu.pct", mainAlone);
} finally {
  await app.stop();
  stopStandIn(home);
}
process.exit(0);
