// The bootloader rescue in the real application: a keypad that starts in its bootloader (the simulator
// playing its UF2 drive), the firmware from a loopback store, the connect dialog's rescue panel.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fixtureScript, moveClock } from "./device-fixture.mjs";
import { By, closeMainWindowThenCapsule, startApp, TEST_APP, waitFor, screenshot } from "./harness.mjs";
import { connectFromDialog, js } from "./keymapEditorPage.mjs";
import { firmwareStore, LARGE_MAIN_BLOCKS, MAIN_PATH, NEW_VERSION, OLD_VERSION, RESET_PATH } from "./firmwarePage.mjs";
import { closeMenu, openKeypadMenu } from "./headerPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const STEP_MS = 60000;

const folder = mkdtempSync(join(tmpdir(), "lv-rescue-"));
const root = join(folder, "media");
let store;
let sim;
let app;

before(async () => {
  // The main image is as large as real firmware gets.
  store = await firmwareStore({ mainBlocks: LARGE_MAIN_BLOCKS });
  // The main image is held part-way, so the panel can be looked at while it prepares.
  store.hold(MAIN_PATH);
  mkdirSync(root, { recursive: true });
  // Every time away is held until the test says "return".
  sim = await startSimulator(["--version", OLD_VERSION, "--link", join(folder, "keypad"), "--drive-root", root,
    "--start-in-bootloader", "--return-on-command"]);
  app = await startApp({ binary: TEST_APP, args: ["--serial-port", sim.path], env: { ...store.env, LUMIVORNE_UF2_MOUNT_ROOTS: root } });
  await app.driver.manage().window().setRect({ width: 1024, height: 640 });
});

after(async () => {
  await app?.stop();
  await sim?.stop();
  await store?.close();
  rmSync(folder, { recursive: true, force: true });
});

const panelPhase = () => js(app.driver, "return document.querySelector('[data-testid=bootloader-repair]')?.dataset.phase ?? ''");
const waitForPhase = (wanted) => waitFor(async () => wanted.test(await panelPhase()), STEP_MS, `the rescue at ${wanted}`);
const press = async (action) => {
  const button = await waitFor(
    async () => (await app.driver.findElements(By.css(`[data-testid=bootloader-repair] button[data-action=${action}]`)))[0],
    STEP_MS,
    `the ${action} button`,
  );
  await button.click();
};

test("a keypad found in its bootloader is rescued with a 7 MiB main image and comes back", async () => {
  const { driver } = app;
  await waitForPhase(/^idle$/);
  // The panel takes the device list's place.
  assert.equal(await js(driver, "return !!document.querySelector('dialog[open] [role=listbox]')"), false);
  await screenshot(driver, "bootloader-rescue-found.png");

  await press("confirm");
  await waitForPhase(/^confirm$/);
  await screenshot(driver, "bootloader-rescue-confirm.png");
  await press("rescue");
  await waitForPhase(/^preparing$/);
  await screenshot(driver, "bootloader-rescue-preparing.png");
  store.release(MAIN_PATH);

  // The reset image went in and the drive went; the keypad is held away in its bootloader.
  await waitForPhase(/^secondBootloader$/);
  await screenshot(driver, "bootloader-rescue-second-bootloader.png");
  assert.equal(await closeMainWindowThenCapsule(driver, app.pid), true, "the close is refused");

  sim.send("return");
  await waitForPhase(/^done$/);
  await screenshot(driver, "bootloader-rescue-done.png");
  // The drive took the whole main image: a short one the bootloader leaves unread.
  await waitFor(() => sim.stderr.includes(`firmware.uf2 written: main image ${NEW_VERSION}`), STEP_MS, "the whole main image on the drive");
  assert.deepEqual(store.requests.filter((p) => p.endsWith(".uf2")), [RESET_PATH, MAIN_PATH]);

  // The keypad comes back on its port with the new firmware.
  sim.send("return");
  await press("finish");
  await waitFor(async () => (await panelPhase()) === "", STEP_MS, "the panel gone");
  await connectFromDialog(driver, sim, "en");
  // The version stands in the connected keypad's menu.
  await waitFor(async () => (await driver.findElements(By.css("[data-testid=keypad-menu]")))[0], STEP_MS, "the keypad in the header");
  await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), STEP_MS, "the connect dialog closed");
  await openKeypadMenu(driver);
  await waitFor(async () => (await js(driver, "return document.querySelector('[data-testid=firmware-version]')?.innerText")) === NEW_VERSION,
    STEP_MS, "the keypad with its new firmware");
  await closeMenu(driver);
});

test("a rescue fails with noDrive when no drive shows up within 30 s, on a clock the test moves", async () => {
  const { driver } = app;
  // A marked volume of our own, taken away once the rescue starts.
  const drive = join(root, "FAKEBOOT");
  mkdirSync(drive, { recursive: true });
  writeFileSync(join(drive, "INFO_UF2.TXT"), "UF2 Bootloader 0.6.0\nBoard-ID: nRF52840\n");
  writeFileSync(join(drive, "CURRENT.UF2"), "");
  await js(driver, "localStorage.setItem('vantrel-studio-language', 'zh')");
  await driver.navigate().refresh();
  // The application again, its waits on the test's clock: the connect dialog opens with the rescue panel.
  await js(driver, `${await fixtureScript("firmware-page")}\nwindow.lvFirmware.mount();`);
  await waitForPhase(/^idle$/);
  await press("confirm");
  await press("rescue");
  rmSync(drive, { recursive: true, force: true });

  // The clock moves half a second at a time while the rescue waits for its drive (the panel's own drive
  // poll waits on it all along), each step once every woken wait is waiting again.
  const moved = await moveClock(driver, "lvFirmware", { until: "[data-testid=bootloader-repair][data-phase=error]", limit: 40_000, waiters: 2 });
  assert.equal(await panelPhase(), "error", `no error after ${moved} ms of the clock`);
  assert.ok(moved >= 29_500, `failed after only ${moved} ms of the clock`);
  assert.equal(await js(driver, "return document.querySelector('[data-testid=bootloader-repair]').dataset.error"), "noDrive");
  assert.match(await js(driver, "return document.querySelector('[data-testid=bootloader-repair]').innerText"), /修复失败: 没有检测到刷机盘。/);
  await screenshot(driver, "bootloader-rescue-no-drive-zh.png");
});
