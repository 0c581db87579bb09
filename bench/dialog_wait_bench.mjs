// CPU of the main window's web process while a dialog waits with its spinner turning, with the dialogs'
// blurred backdrop as shipped and with the blur taken away, side by side in the same run at full HD:
// percent of one core. The firmware update dialog waits on a store that holds the manifest. (The connect
// dialog turns its spinner only while a port opens, and the token calendar only while its history loads.)
import { By, startApp, TEST_APP, waitFor } from "../tests/e2e/harness.mjs";
import { firmwareStore, MANIFEST_PATH, OLD_VERSION } from "../tests/e2e/firmwarePage.mjs";
import { chooseRow, openOptionsMenu } from "../tests/e2e/headerPage.mjs";
import { connectFromDialog } from "../tests/e2e/keymapEditorPage.mjs";
import { startSimulator } from "../tests/fixtures/keypad-sim/launch.mjs";
import { cpuOver, webProcesses } from "./process-cpu.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";

const MEASURE_MS = fullOrShort(3_000, 500);
const ROUNDS = fullOrShort(3, 1);
const FULL_HD = { width: 1920, height: 1080 };
// Whichever way the page behind is blurred, by the backdrop or by a filter of the page's own.
const NO_BLUR = [
  "dialog::backdrop { -webkit-backdrop-filter: none !important; backdrop-filter: none !important; }",
  "#root { filter: none !important; }",
];
const FIRMWARE = "[data-testid=firmware-update-modal]";

/** Takes the blur away or puts it back; the page's policy refuses style elements, not rules. */
const setBlur = (driver, on) =>
  driver.executeScript(
    `const sheet = document.styleSheets[0];
     for (const rule of window.__lvNoBlur ?? []) {
       const at = [...sheet.cssRules].indexOf(rule);
       if (at >= 0) sheet.deleteRule(at);
     }
     window.__lvNoBlur = arguments[0] ? [] : arguments[1].map((text) => sheet.cssRules[sheet.insertRule(text, sheet.cssRules.length)]);`,
    on,
    NO_BLUR,
  );

/**
 * Percent of one core of the web process with the blur and without, alternating, each over a stretch in
 * which the dialog waited throughout: `wait` brings it (back) to its waiting state, `waiting` tells whether
 * it still is; a stretch that the wait did not last is measured again.
 */
async function sideBySide(driver, web, { wait, waiting }) {
  const totals = { blur: 0, bare: 0 };
  for (let round = 0; round < ROUNDS; round++) {
    for (const kind of ["blur", "bare"]) {
      await setBlur(driver, kind === "blur");
      for (let tries = 0; ; tries++) {
        await wait();
        await driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))");
        const [pct] = await cpuOver([web], MEASURE_MS);
        if (await waiting()) {
          totals[kind] += pct / ROUNDS;
          break;
        }
        if (tries === 5) throw new Error("the dialog never waited as long as a measure");
      }
    }
  }
  await setBlur(driver, true);
  return totals;
}

const store = await firmwareStore({ blocks: 64 });
const sim = await startSimulator(["--version", OLD_VERSION], { quiet: true });
const app = await startApp({ binary: TEST_APP, args: ["--serial-port", sim.path], env: store.env });
const results = [];
try {
  const { driver } = app;
  await driver.manage().window().setRect(FULL_HD);
  const [web] = webProcesses(app.pid);

  await connectFromDialog(driver, sim, "en");

  // The newer firmware opens the update dialog by itself; opened again it checks once more, held by the store.
  const phase = () => driver.executeScript(`return document.querySelector('${FIRMWARE}')?.dataset.phase ?? ''`);
  const closeAtResult = async () => {
    await waitFor(async () => ["result", "error"].includes(await phase()), 60000, "the update dialog's result");
    await (await driver.findElement(By.css(`${FIRMWARE} button[data-action=close]`))).click();
    await waitFor(() => driver.executeScript("return !document.querySelector('dialog[open]')"), 30000, "the dialog closed");
  };
  await closeAtResult();
  store.hold(MANIFEST_PATH);
  const checking = async () => (await phase()) === "checking";
  // The client gives up on a held manifest after a while, sooner than the stretches take on a busy machine:
  // the dialog then says so, and is closed and opened again to check once more.
  const check = async () => {
    if (await checking()) return;
    if (await driver.executeScript(`return !!document.querySelector('dialog[open] ${FIRMWARE}')`)) await closeAtResult();
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-firmwareUpdate");
    await waitFor(checking, 30000, "the update dialog checking");
  };
  results.push(["firmware update, checking", "dialog.firmware", await sideBySide(driver, web, { wait: check, waiting: checking })]);
  store.release(MANIFEST_PATH);
} finally {
  await app.stop();
  await sim.stop();
  await store.close();
}

const pct = (v) => `${v.toFixed(1)} %`.padStart(12);
console.log(`web process CPU while a dialog waits, ${ROUNDS} x ${MEASURE_MS / 1000} s each, full HD, percent of one core`);
console.log("dialog".padEnd(32) + "blurred".padStart(12) + "no blur".padStart(12) + "ratio".padStart(8));
for (const [name, key, { blur, bare }] of results) {
  console.log(name.padEnd(32) + pct(blur) + pct(bare) + `${(blur / bare).toFixed(2)}x`.padStart(8));
  recordFigure(`${key}.wait.cpu.pct`, blur);
  recordFigure(`${key}.wait.noblur.cpu.pct`, bare);
}
process.exit(0);
