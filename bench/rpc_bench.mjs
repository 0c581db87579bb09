// RPC round trip through the whole stack (page, IPC, back end, pseudo-terminal, simulator and back)
// beside the bare pseudo-terminal round trip to the same simulator program, in one run.
import { closeSync, constants, openSync, readSync, writeSync } from "node:fs";
import { By, Key, startApp, waitFor } from "../tests/e2e/harness.mjs";
import { mountDeviceFixture } from "../tests/e2e/device-fixture.mjs";
import { startSimulator } from "../tests/fixtures/keypad-sim/launch.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";

const CALLS = fullOrShort(1000, 20);
const FRAME_END = 0xad;

function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p99: at(0.99), max: sorted.at(-1) };
}

/** Writes a framed request on the port and reads until the answer's end byte. */
function bareRoundTrips(path, frame, count) {
  const fd = openSync(path, constants.O_RDWR | constants.O_NOCTTY);
  const buffer = Buffer.alloc(4096);
  const once = () => {
    writeSync(fd, frame);
    for (;;) {
      const n = readSync(fd, buffer, 0, buffer.length, null);
      if (buffer.subarray(0, n).includes(FRAME_END)) return;
    }
  };
  try {
    // The simulator notices a new client within 100 ms; the first answers warm both sides up.
    for (let i = 0; i < 20; i++) once();
    const times = [];
    for (let i = 0; i < count; i++) {
      const started = performance.now();
      once();
      times.push(performance.now() - started);
    }
    return times;
  } finally {
    closeSync(fd);
  }
}

const viaApp = await startSimulator();
// Its port is read with blocking calls below, so nothing else is served meanwhile.
const bare = await startSimulator([], { quiet: true });
const app = await startApp({ args: ["--serial-port", viaApp.path] });
try {
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000);
  await mountDeviceFixture(app.driver);
  const row = await waitFor(async () => {
    for (const r of await app.driver.findElements(By.css("dialog[data-e2e-device] [role=option]")))
      if ((await r.getAttribute("aria-label")).includes(viaApp.path)) return r;
    return null;
  }, 10000, "the simulator in the device list");
  await row.click();
  await waitFor(async () => (await app.driver.executeScript("return window.lvDevice.summary()")).connections.length === 1, 5000);
  // Measured as a connected user works: the connect dialog closed, its device scan and spinner stopped.
  await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor(async () => (await app.driver.findElements(By.css("[role=dialog]"))).length === 0, 5000, "the dialog closed");

  await app.driver.manage().setTimeouts({ script: 600_000 });
  const run = async (count) => {
    const { times, failure } = await app.driver.executeAsyncScript(`window.lvDevice.roundTrips(${count}).then(arguments[0])`);
    if (failure) throw new Error(`round trip failed after ${times.length} calls: ${failure}`);
    return times;
  };
  await run(50);
  const started = performance.now();
  const stack = await run(CALLS);
  const stackSeconds = (performance.now() - started) / 1000;
  const frame = Buffer.from(await app.driver.executeScript("return window.lvDevice.frameOf({ core: { getLockState: true } }, 1)"));
  const pty = bareRoundTrips(bare.path, frame, CALLS);

  const line = (name, s) =>
    console.log(name.padEnd(52) + s.median.toFixed(3).padStart(10) + s.p99.toFixed(3).padStart(10) + s.max.toFixed(3).padStart(10));
  console.log(`studio RPC round trip, getLockState, ${CALLS} calls one after another (ms)`);
  console.log("path".padEnd(52) + "median".padStart(10) + "p99".padStart(10) + "max".padStart(10));
  line("page > IPC > back end > pty > simulator > back", stats(stack));
  console.log(`  (${CALLS} calls in ${stackSeconds.toFixed(1)} s, mean ${(stack.reduce((n, t) => n + t, 0) / stack.length).toFixed(3)} ms; the page's clock may round to whole ms)`);
  line("bare pty > simulator > back (Node, same program)", stats(pty));
  recordFigure("rpc.median.ms", stats(stack).median);
  // Beside the parts' means, which the coarse page clock leaves unbiased.
  recordFigure("rpc.mean.ms", stack.reduce((n, t) => n + t, 0) / stack.length);
  recordFigure("rpc.pty.median.ms", stats(pty).median);
} finally {
  await app.stop();
  await viaApp.stop();
  await bare.stop();
}
