// The firmware update in the real application: the signed manifest and both images from a loopback store,
// the keypad simulator playing its bootloader drive, and the dialog's waiting phases as screenshots.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, closeWindow, events, recordEvents, screenshot, startApp, visibleWindows, waitFor } from "./harness.mjs";
import { connectFromDialog, js, look } from "./keymapEditorPage.mjs";
import { sha256, startTestStore } from "./testStore.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";
import { mainImage, settingsResetImage } from "../fixtures/uf2/images.mjs";

const RESET_FILE = "settings_reset-nrfmicro_13-fw.uf2";
const MAIN_FILE = "quorin_ac-nrfmicro_13-fw.uf2";
const OLD_VERSION = "fw-20261101";
const NEW_VERSION = "fw-20261201";
const SIZE = { width: 1024, height: 640 };
// Steps wait on what the page shows; a loaded machine can hold a frame back for seconds.
const STEP_MS = 60000;

async function firmwareStore() {
  const reset = settingsResetImage();
  const main = mainImage(NEW_VERSION);
  const file = (name, data) => ({ name, sha256: sha256(data), url: `https://example.invalid/${name}` });
  const manifest = {
    version: NEW_VERSION,
    files: [file(RESET_FILE, reset), file(MAIN_FILE, main)],
    capabilities: { settings_reset_auto_bootloader: true },
  };
  return startTestStore({
    "Lumivorne/fw/latest.json": JSON.stringify(manifest, null, 2),
    [`Lumivorne/fw/${RESET_FILE}`]: reset,
    [`Lumivorne/fw/${MAIN_FILE}`]: main,
  });
}

/** The simulator in its bootloader-playing form and the application pointed at its drive and the store. */
async function startUpdate(store, language, simSwitches) {
  const folder = mkdtempSync(join(tmpdir(), "lv-fw-"));
  const root = join(folder, "media");
  const sim = await startSimulator(["--version", OLD_VERSION, "--link", join(folder, "keypad"), "--drive-root", root, ...simSwitches]);
  let app;
  try {
    app = await startApp({ args: ["--serial-port", sim.path], env: { ...store.env, LUMIVORNE_UF2_MOUNT_ROOTS: root } });
    await app.driver.manage().window().setRect(SIZE);
    await connectFromDialog(app.driver, sim, language);
  } catch (error) {
    await app?.stop();
    await sim.stop();
    throw error;
  }
  return { sim, app, driver: app.driver };
}

const dialogState = (driver) =>
  js(driver, "const d = document.querySelector('[data-testid=firmware-update-modal]'); return d && d.checkVisibility() ? `${d.dataset.phase}/${d.dataset.step}` : ''");
const waitForState = (driver, wanted) =>
  waitFor(async () => wanted.test(await dialogState(driver)), STEP_MS, `the dialog at ${wanted}`);
const press = async (driver, action) => {
  const button = await waitFor(
    async () => (await driver.findElements(By.css(`[data-testid=firmware-update-modal] button[data-action=${action}]:enabled`)))[0],
    STEP_MS,
    `the ${action} button`,
  );
  await button.click();
};
/** Both themes of the dialog as it is now, at 1024 x 640. */
async function shoot(driver, name) {
  for (const theme of ["light", "dark"]) {
    await look(driver, theme, SIZE);
    await screenshot(driver, `firmware-update-${name}-${theme}-1024x640.png`);
  }
}

async function startTheUpdate(driver) {
  // A newer firmware in the manifest opens the dialog by itself once the keypad is connected.
  await waitForState(driver, /^result\//);
  await press(driver, "updateNow");
  await press(driver, "confirmResetFirmware");
}

/** Sets up one session for the tests of a `describe`: its fields are there once they run. */
function updateSession(language, simSwitches) {
  const session = {};
  before(async () => {
    session.store = await firmwareStore();
    Object.assign(session, await startUpdate(session.store, language, simSwitches));
  });
  after(async () => {
    await session.app?.stop();
    await session.sim?.stop();
    session.store?.stop();
  });
  return session;
}

describe("a firmware update with backup and restore, in English", () => {
  // Every time away is held until the test says "return", so each waiting phase can be looked at.
  const session = updateSession("en", ["--return-on-command"]);

  test("flashes both images through the drive and puts the layers and macros back", async () => {
    const { store, sim, app, driver } = session;
    const original = await sim.dump();
    await startTheUpdate(driver);

    // The keypad took the reboot request and is away: the dialog waits for its drive and holds the window.
    await waitFor(() => sim.stderr.includes("rebooting into the bootloader"), STEP_MS, "the reboot request");
    await waitForState(driver, /^updating\/bootloader$/);
    await shoot(driver, "entering-bootloader");
    await recordEvents(driver, ["close-requested"]);
    const [window] = visibleWindows(app.pid);
    assert.equal(closeWindow(window), 0);
    const refused = await waitFor(async () => (await events(driver)).find((e) => e.event === "close-requested"), STEP_MS, "close-requested");
    assert.deepEqual(refused.payload, { refused: true });
    assert.equal(visibleWindows(app.pid).length, 1, "the window stays while the keypad is flashed");

    // The reset image is written, the drive goes and the keypad is held away in its bootloader.
    sim.send("return");
    await waitForState(driver, /^updating\/secondBootloader$/);
    await shoot(driver, "second-bootloader");
    sim.send("return");

    // The main image is written; the drive goes and the dialog waits for the keypad to reconnect.
    await waitForState(driver, /^restorePrompt\//);
    assert.deepEqual(store.requests().filter((r) => r.endsWith(".uf2")), [`/Lumivorne/fw/${RESET_FILE}`, `/Lumivorne/fw/${MAIN_FILE}`]);
    // The first restore fails at the save; the dialog offers the way back and the second one succeeds.
    await sim.command("save-result error 1");
    sim.send("return");
    for (const box of await driver.findElements(By.css("[data-testid=firmware-update-modal] input[type=checkbox]"))) await box.click();
    await press(driver, "resetRestoreSelected");
    await waitForState(driver, /^restoreError\//);
    await sim.command("save-result ok");
    await press(driver, "resetReturnToRestore");
    await press(driver, "resetRestoreSelected");
    await waitForState(driver, /^restored\//);

    const restored = await sim.dump();
    const withoutSwitches = (layer) => layer.bindings.filter((_, position) => position !== 2 && position !== 4);
    const shape = (layer) => ({ name: layer.name, bindings: withoutSwitches(layer), sensors: layer.sensorBindings });
    assert.deepEqual(restored.layers.slice(1).map(shape), original.layers.slice(1).map(shape));
    assert.deepEqual(Object.values(restored.macros).map((m) => m.name).sort(), Object.values(original.macros).map((m) => m.name).sort());
    assert.equal(restored.unsaved, false);
    assert.equal(await js(driver, "return document.querySelector('[data-testid=firmware-update-modal]').innerText.includes(arguments[0])", NEW_VERSION), true);
  });
});

describe("a drive that never goes away after the reset image, in Chinese", () => {
  const session = updateSession("zh", ["--drive-never-leaves"]);

  test("reports the reset as failed after its wait, with the backup kept and the dialog closable", async () => {
    const { sim, driver } = session;
    await startTheUpdate(driver);
    await waitForState(driver, /^updating\/resetting$/);
    await waitFor(() => sim.stderr.includes("the image is ignored"), STEP_MS, "the reset image on the drive");
    await shoot(driver, "erasing-zh");
    // The drive is given 30 s to go.
    await waitFor(async () => (await dialogState(driver)).startsWith("error/"), 45000, "the failed reset");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=firmware-update-modal]').dataset.error"), "resetWriteFailed");
    const text = await js(driver, "return document.querySelector('[data-testid=firmware-update-modal]').innerText");
    assert.match(text, /[\u4e00-\u9fff]/);
    assert.equal(await js(driver, "return !document.querySelector('[data-testid=firmware-update-modal] button[data-action=close]').disabled"), true);
    const backups = await js(driver, "return Object.keys(localStorage).filter((k) => k.startsWith('lv.pendingSettingsRecoveryBackup.v1.'))");
    assert.equal(backups.length, 1, "the backup stays stored");
    await shoot(driver, "reset-failed-zh");
  });
});
