// The firmware update in the real application: the signed manifest and both images from a loopback store,
// the keypad simulator playing its bootloader drive, and every waiting phase of the dialog as screenshots,
// each held by the peer it waits on (the store, the keypad or its drive).
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readdirSync, readlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fixtureScript, moveClock } from "./device-fixture.mjs";
import { firmwareStore, LARGE_MAIN_BLOCKS, MAIN_PATH, MANIFEST_PATH, NEW_VERSION, OLD_VERSION, RESET_PATH } from "./firmwarePage.mjs";
import { By, closeMainWindowThenCapsule, screenshotShowing, startApp, TEST_APP, visibleWindows, waitFor } from "./harness.mjs";
import { chooseRow, openOptionsMenu } from "./headerPage.mjs";
import { connectFromDialog, js } from "./keymapEditorPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const SIZE = { width: 1024, height: 640 };
// Steps wait on what the page shows; a loaded machine can hold a frame back for seconds.
const STEP_MS = 60000;
// Images larger than the pipe behind a held write, so the write stops part-way.
const BLOCKS = 320;
const MODAL = "[data-testid=firmware-update-modal]";
// The filter on the page behind the dialogs.
const BEHIND = "return getComputedStyle(document.getElementById('root')).filter";
const BACKUP_KEYS = "return Object.keys(localStorage).filter((k) => k.startsWith('lv.pendingSettingsRecoveryBackup.v1.'))";

/**
 * The simulator in its bootloader-playing form and the application pointed at its drive and the store.
 * With `clock`, the page's application is mounted again from the test's fixture, its firmware waits on a
 * clock the test moves (window.lvFirmware).
 */
async function startUpdate(store, language, simSwitches, { clock = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "lv-fw-"));
  const root = join(folder, "media");
  const sim = await startSimulator(["--version", OLD_VERSION, "--link", join(folder, "keypad"), "--drive-root", root, ...simSwitches]);
  let app;
  try {
    app = await startApp({ binary: TEST_APP, args: ["--serial-port", sim.path], env: { ...store.env, LUMIVORNE_UF2_MOUNT_ROOTS: root } });
    const { driver } = app;
    await driver.manage().window().setRect(SIZE);
    // The stored language and theme, read as the page loads, as a user's last choice is; English sessions
    // are shot light, Chinese ones dark.
    await js(driver, `localStorage.setItem('vantrel-studio-language', '${language}'); localStorage.setItem('lv.theme', '${language === "en" ? "light" : "dark"}')`);
    await driver.navigate().refresh();
    if (clock) await js(driver, `${await fixtureScript("firmware-page")}\nwindow.lvFirmware.mount();`);
    await connectFromDialog(driver, sim, language);
  } catch (error) {
    await app?.stop();
    await sim.stop();
    throw error;
  }
  return { sim, app, driver: app.driver };
}

const dialogState = (driver) =>
  js(driver, `const d = document.querySelector('${MODAL}'); return d && d.checkVisibility() ? \`\${d.dataset.phase}/\${d.dataset.step}\` : ''`);
const waitForState = (driver, wanted) =>
  waitFor(async () => wanted.test(await dialogState(driver)), STEP_MS, `the dialog at ${wanted}`);
const dialogText = (driver) => js(driver, `return document.querySelector('${MODAL}').innerText`);
const press = async (driver, action) => {
  const button = await waitFor(
    async () => (await driver.findElements(By.css(`${MODAL} button[data-action=${action}]:enabled`)))[0],
    STEP_MS,
    `the ${action} button`,
  );
  await button.click();
};
/**
 * The dialog as it is now, at 1024 x 640, in the theme its session chose, once a frame shows the dialog in
 * it. A user cannot reach the theme menu behind the dialog: each session picks its theme before it starts.
 */
async function shoot(driver, name) {
  await driver.manage().window().setRect(SIZE);
  const theme = await js(driver, "return document.documentElement.dataset.theme");
  const inside = await js(driver, `const d = document.querySelector('${MODAL}').closest('dialog'); const r = d.getBoundingClientRect();
    return { x: Math.round(r.left + 8), y: Math.round(r.top + r.height / 2), rgb: getComputedStyle(d).backgroundColor }`);
  await screenshotShowing(driver, `firmware-update-${name}-${theme}-1024x640.png`, inside);
}
// The connect dialog's drive poll waits on the same clock all along: the clock moves while the flow waits too.
const moveFlowClock = (driver, options) => moveClock(driver, "lvFirmware", { ...options, waiters: 2 });
/** Whether the application holds the drive's image open, which it does only while it writes it. */
function writingImage(pid) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`).endsWith("/firmware.uf2");
      } catch {
        return false; // closed meanwhile
      }
    });
  } catch {
    return false;
  }
}
/** A write held by the drive part-way: the dialog shows its step, with no more than the step's text. */
async function waitForHeldWrite({ app, driver }, step) {
  await waitFor(
    async () => (await dialogState(driver)) === `updating/${step}` && writingImage(app.pid),
    STEP_MS,
    `the ${step} write in progress`,
  );
  assert.equal(await js(driver, `return document.querySelector('${MODAL} [role=progressbar]')`), null);
}

/** Sets up one session for the tests of a `describe`: its fields are there once they run. */
function updateSession(language, simSwitches, options = {}) {
  const session = {};
  before(async () => {
    session.store = await firmwareStore({ blocks: BLOCKS, mainBlocks: options.mainBlocks });
    Object.assign(session, await startUpdate(session.store, language, simSwitches, options));
  });
  after(async () => {
    await session.app?.stop();
    await session.sim?.stop();
    await session.store?.close();
  });
  return session;
}

/** From the dialog that opened by itself for the newer firmware to the update's first step. */
async function startTheUpdate(driver) {
  await waitForState(driver, /^result\//);
  await press(driver, "updateNow");
  await press(driver, "confirmResetFirmware");
}

/**
 * From the dialog's result to the download of the reset image, each wait held by its peer and shot: the
 * backup waits on the keypad's answers, the download on the store.
 */
async function shootBackupAndDownload({ sim, store, driver }, suffix = "") {
  await waitForState(driver, /^result\//);
  await press(driver, "updateNow");
  await sim.command("hold");
  store.hold(RESET_PATH);
  await press(driver, "confirmResetFirmware");
  await waitForState(driver, /^backingUp\//);
  await shoot(driver, `backing-up${suffix}`);
  await sim.command("release");
  await waitForState(driver, /^updating\/downloading$/);
  await shoot(driver, `downloading${suffix}`);
  store.release(RESET_PATH);
}

describe("a firmware update with backup and restore, in English", () => {
  // Every time away is held until the test says "return", so each waiting phase can be looked at. The
  // main image is as large as real firmware gets.
  const session = updateSession("en", ["--return-on-command"], { mainBlocks: LARGE_MAIN_BLOCKS });

  test("flashes both images, the main one of 7 MiB, through the drive and puts the layers and macros back", async () => {
    const { store, sim, app, driver } = session;
    const original = await sim.dump();
    // A newer firmware in the manifest opens the dialog by itself once the keypad is connected; opened
    // again from the menu it checks once more, here held by the store.
    await waitForState(driver, /^result\//);
    await press(driver, "close");
    await waitFor(async () => (await dialogState(driver)) === "", STEP_MS, "the dialog closed");
    assert.equal(await js(driver, BEHIND), "none");
    store.hold(MANIFEST_PATH);
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-firmwareUpdate");
    await waitForState(driver, /^checking\//);
    // The page behind the waiting dialog is blurred as the backdrop fades in, the dialog itself is not.
    await waitFor(async () => /^url\("#lv-blur-\d+"\)$/.test(await js(driver, BEHIND)), STEP_MS, "the page behind blurred");
    assert.equal(await js(driver, "return !!document.querySelector('#root dialog')"), false);
    await shoot(driver, "checking");
    store.release(MANIFEST_PATH);

    await shootBackupAndDownload(session);

    // The keypad took the reboot request and is away: the dialog waits for its drive and holds the window.
    await waitFor(() => sim.stderr.includes("rebooting into the bootloader"), STEP_MS, "the reboot request");
    await waitForState(driver, /^updating\/bootloader$/);
    await shoot(driver, "entering-bootloader");
    assert.equal(await closeMainWindowThenCapsule(driver, app.pid), true, "the window stays while the keypad is flashed");
    // What the X server shows can lag behind the application's own answer on a loaded machine.
    await waitFor(() => visibleWindows(app.pid).length === 1, 5000, "the main window on the screen");

    // The drive shows up and holds the reset image's write part-way.
    await sim.command("hold-write");
    sim.send("return");
    await waitForHeldWrite(session, "resetting");
    await shoot(driver, "writing-reset");
    await sim.command("release-write");

    // The reset image is in, the drive went and the keypad is held away in its bootloader.
    await waitForState(driver, /^updating\/secondBootloader$/);
    await shoot(driver, "second-bootloader");
    await sim.command("hold-write");
    sim.send("return");
    await waitForHeldWrite(session, "restoring");
    await shoot(driver, "writing-main");
    await sim.command("release-write");

    // The main image is in whole; the dialog asks about the restore while the keypad is still away.
    await waitForState(driver, /^restorePrompt\//);
    await waitFor(() => sim.stderr.includes(`firmware.uf2 written: main image ${NEW_VERSION}`), STEP_MS, "the whole main image on the drive");
    await waitFor(async () => (await dialogText(driver)).includes("Waiting for the keyboard to reconnect…"), STEP_MS, "the wait for the keypad");
    assert.equal(await js(driver, `return !!document.querySelector('${MODAL} [role=status]')`), true, "the wait shows as one");
    assert.equal(await js(driver, `return document.querySelector('${MODAL} button[data-action=resetRestoreSelected]').disabled`), true);
    await shoot(driver, "restore-waiting");
    assert.deepEqual(store.requests.filter((r) => r.endsWith(".uf2")), [RESET_PATH, MAIN_PATH]);

    // The first restore fails at the save; the dialog offers the way back and the second one succeeds.
    await sim.command("save-result error 1");
    sim.send("return");
    for (const box of await driver.findElements(By.css(`${MODAL} input[type=checkbox]`))) await box.click();
    await waitFor(() => js(driver, `return document.querySelectorAll('${MODAL} input[type=checkbox]:checked').length === 3`), STEP_MS, "the layers chosen");
    await waitFor(async () => (await dialogText(driver)).includes("The keyboard is connected."), STEP_MS, "the keypad back");
    await shoot(driver, "restore-chosen");
    await press(driver, "resetRestoreSelected");
    await waitForState(driver, /^restoreError\//);
    await sim.command("save-result ok");
    await press(driver, "resetReturnToRestore");
    await sim.command("hold");
    await press(driver, "resetRestoreSelected");
    await waitForState(driver, /^restoring\//);
    // Held before the first layer: the label stands alone, without a colon waiting for a name.
    assert.match(await dialogText(driver), /Restoring layer…/);
    await shoot(driver, "restoring-layers");
    await sim.command("release");
    await waitForState(driver, /^restored\//);

    const restored = await sim.dump();
    const withoutSwitches = (layer) => layer.bindings.filter((_, position) => position !== 2 && position !== 4);
    const shape = (layer) => ({ name: layer.name, bindings: withoutSwitches(layer), sensors: layer.sensorBindings });
    assert.deepEqual(restored.layers.slice(1).map(shape), original.layers.slice(1).map(shape));
    assert.deepEqual(Object.values(restored.macros).map((m) => m.name).sort(), Object.values(original.macros).map((m) => m.name).sort());
    assert.equal(restored.unsaved, false);
    assert.equal((await dialogText(driver)).includes(NEW_VERSION), true);
  });
});

describe("a drive that never goes away after the reset image, in Chinese", () => {
  const session = updateSession("zh", ["--drive-never-leaves"], { clock: true });

  test("reports the reset as failed after its 30 s wait, with the backup kept and the dialog closable", async () => {
    const { sim, driver } = session;
    await startTheUpdate(driver);
    // The clock moves only once the drive has done what the flow waits for, so it never outruns the drive.
    await sim.waitFor(/^bootloader /, STEP_MS);
    // The page may show the step a little after the next wait began: the waits are measured across both moves.
    const found = await moveFlowClock(driver, { until: `${MODAL}[data-step=resetting]`, limit: 120_000 });
    await waitFor(() => sim.stderr.includes("the image is ignored"), STEP_MS, "the reset image on the drive");
    await shoot(driver, "erasing-zh");
    const moved = found + (await moveFlowClock(driver, { until: `${MODAL}[data-phase=error]`, limit: 40_000 }));
    assert.equal(await js(driver, `return document.querySelector('${MODAL}').dataset.error`), "resetWriteFailed", `after ${moved} ms of the clock`);
    // The 30 s for the drive to go, and at most one step of the wait for it to show up.
    assert.ok(moved >= 30_000 && moved <= 30_500, `failed after ${moved} ms of the clock`);
    assert.match(await dialogText(driver), /写入重置固件失败：刷机盘在 30 秒内没有消失。/);
    assert.equal(await js(driver, `return !document.querySelector('${MODAL} button[data-action=close]').disabled`), true);
    assert.equal((await js(driver, BACKUP_KEYS)).length, 1, "the backup stays stored");
    await shoot(driver, "reset-failed-zh");
  });
});

describe("a keypad that refuses the reboot and whose drive never returns, in Chinese", () => {
  const session = updateSession("zh", ["--refuse-reboot", "--drive-never-returns"], { clock: true });

  test("binds the bootloader key, flashes the reset image and waits 120 s for the drive, keeping the backup", async () => {
    const { sim, store, driver } = session;
    await shootBackupAndDownload(session, "-zh");

    // The reboot is asked for three times, a second apart, then the knob key is bound to the bootloader.
    const bound = `${MODAL}[data-bootloader=bound]`;
    const pauses = await moveFlowClock(driver, { until: bound, limit: 10_000 });
    assert.equal(await js(driver, `return !!document.querySelector('${bound}')`), true, `no key bound after ${pauses} ms`);
    assert.equal(sim.requests.filter((r) => r === "core.rebootToBootloader").length, 3);
    // Two pauses of a second between three tries; the drive's wait is under way by the time the page shows
    // the key, so the clock may have moved on a little.
    assert.ok(pauses >= 2000, `only ${pauses} ms of pauses`);
    assert.deepEqual((await sim.dump()).layers[0].bindings[0], [20, 0, 0]);
    assert.match(await dialogText(driver), /请按下键盘上的旋钮，让键盘进入刷机模式。/);
    await shoot(driver, "bootloader-key-zh");

    // The user presses it and the drive shows up. The clock moves only once the drive has done what the
    // flow waits for, so it never outruns the drive.
    sim.send("press 0");
    await sim.waitFor(/^bootloader /, STEP_MS);
    // The drive may be gone by the flow's first look, so the reset step can pass before it is ever drawn.
    await moveFlowClock(driver, { until: `${MODAL}[data-step=resetting], ${MODAL}[data-step=secondBootloader]`, limit: 120_000 });
    await sim.waitFor("drive gone", STEP_MS);
    // The page may show the step a little after its wait began: the wait is measured across both moves.
    const gone = await moveFlowClock(driver, { until: `${MODAL}[data-step=secondBootloader]`, limit: 30_000 });
    await shoot(driver, "second-bootloader-zh");
    // The drive never comes back.
    const moved = gone + (await moveFlowClock(driver, { until: `${MODAL}[data-phase=error]`, limit: 130_000 }));
    assert.equal(await js(driver, `return document.querySelector('${MODAL}').dataset.error`), "noSecondDrive", `after ${moved} ms of the clock`);
    // The 120 s for the drive to come back, and at most one step of the wait for it to go.
    assert.ok(moved >= 120_000 && moved <= 120_500, `failed after ${moved} ms of the clock`);
    const text = await dialogText(driver);
    assert.match(text, /刷机盘在 120 秒内没有再次出现。/);
    assert.match(text, /设置已清除，但固件尚未安装完成。/);
    assert.ok(await js(driver, `return !!document.querySelector('${MODAL} button[data-action=retryRestoreFirmware]:enabled')`), "the second stage can be tried again");
    assert.equal(await js(driver, `return !document.querySelector('${MODAL} button[data-action=close]').disabled`), true);
    assert.equal((await js(driver, BACKUP_KEYS)).length, 1, "the backup stays stored");
    await shoot(driver, "no-second-drive-zh");
  });
});
