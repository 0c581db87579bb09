// The header, its menus and the keypad dialogs in the real application against the keypad simulator:
// the first-run guide, Bluetooth channel names, restoring stock settings, the monitor's integrity check and
// diagnostics export, the licence notice and the unlock dialog, with pictures in both themes, both
// languages and two window sizes.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { By, Key, screenshot, startApp, waitFor } from "./harness.mjs";
import { chooseRow, closeMenu, openKeypadMenu, openOptionsMenu } from "./headerPage.mjs";
import { editorDrawn, stepAside } from "./keymapEditorPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

// A loaded machine can hold the page's next frame back for seconds: every step waits on its condition.
const SETTLE_MS = 60000;
const SMALL = { width: 1024, height: 640 };
const FULL_HD = { width: 1920, height: 1080 };

const js = (driver, script, ...args) => driver.executeScript(script, ...args);
const present = (driver, selector) => js(driver, `return !!document.querySelector(${JSON.stringify(selector)})`);
const openDialog = (driver, testId) => present(driver, `dialog[open] [data-testid=${testId}], dialog[open][data-testid=${testId}]`);
const textOf = (driver, selector) =>
  js(driver, `return document.querySelector(${JSON.stringify(selector)})?.innerText.trim() ?? null`);
const waitOpen = (driver, testId) => waitFor(() => openDialog(driver, testId), SETTLE_MS, `${testId} to open`);
const waitClosed = (driver, testId) =>
  waitFor(async () => !(await openDialog(driver, testId)), SETTLE_MS, `${testId} to close`);
const click = async (driver, selector) => (await driver.findElement(By.css(selector))).click();

/** Sizes the window and saves a screenshot once the page has settled. */
async function picture(driver, name, size) {
  if (size) await driver.manage().window().setRect(size);
  await screenshot(driver, name);
}

/**
 * The open options menu's box against its cap, min(32 rem, the window's height less 4 rem), and the footer:
 * it never grows past the cap nor runs over the footer, and what does not fit scrolls.
 */
async function assertMenuFits(driver) {
  const m = await js(driver, `
    const menu = document.querySelector('[data-testid=options-menu-popover]');
    const r = menu.getBoundingClientRect();
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
    return { top: r.top, bottom: r.bottom, height: r.height, cap: Math.min(32 * rem, innerHeight - 4 * rem),
      footer: document.querySelector('[data-testid=app-footer]').getBoundingClientRect().top,
      scrolls: menu.scrollHeight > menu.clientHeight };`);
  assert.ok(m.height <= m.cap + 0.5, `the menu ${m.height} px high, its cap ${m.cap} px`);
  assert.ok(m.bottom <= m.footer, `the menu ends at ${m.bottom}, the footer starts at ${m.footer}`);
  assert.equal(m.scrolls, true, "the rows that do not fit scroll");
}

async function connect(driver, sim) {
  await waitFor(async () => {
    try {
      const [row] = await driver.findElements(By.css(`dialog[open] [role=option][aria-label*="${sim.path}"]`));
      if (row && (await js(driver, "return arguments[0].innerText.trim() !== ''", row))) return (await row.click(), true);
    } catch (error) {
      if (error.name !== "StaleElementReferenceError") throw error;
    }
    return false;
  }, SETTLE_MS, "the simulator in the device list");
  await waitFor(() => present(driver, "[data-testid=keypad-menu]"), SETTLE_MS, "the keypad in the header");
}

async function typeInto(field, text) {
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(Key.BACK_SPACE);
  await field.sendKeys(text);
}

const channelInput = (driver, channel) => driver.findElement(By.css(`[data-testid=ble-channel-${channel}] input`));
const channelValue = (driver, channel) =>
  js(driver, `return document.querySelector("[data-testid=ble-channel-${channel}] input").value`);

describe("the header and the keypad dialogs on a first start", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    sim = await startSimulator();
    app = await startApp({ args: ["--serial-port", sim.path], guide: true });
    driver = app.driver;
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("the guide stands on the first start above the connect dialog, walks its four slides and is remembered", async () => {
    await waitOpen(driver, "onboarding-guide");
    await driver.manage().window().setRect(SMALL);
    assert.equal(await textOf(driver, "[data-testid=onboarding-counter]"), "1 / 4");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=onboarding-guide]').getAttribute('aria-label')"), "连接键盘");
    // The guide is the top dialog: Escape leaves both it and the connect dialog standing.
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    assert.equal(await openDialog(driver, "onboarding-guide"), true);
    assert.equal(await present(driver, "dialog[open] [role=listbox]"), true);
    await picture(driver, "header-guide-zh-light-1024x640.png");
    // The slides not shown are dots a step off the card: darker in the light theme, lighter in the dark one.
    const dotContrast = `
      // The canvas blends the colours as the screen does, whatever form the computed style gives them in.
      const paint = (...colours) => {
        const context = Object.assign(document.createElement('canvas'), { width: 1, height: 1 }).getContext('2d');
        for (const colour of colours) { context.fillStyle = colour; context.fillRect(0, 0, 1, 1); }
        const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      const dot = document.querySelector('[data-testid=onboarding-guide] [aria-label="2"]');
      let ground = dot.parentElement;
      while (ground && getComputedStyle(ground).backgroundColor.replace(/\\s/g, '').match(/^rgba?\\(\\d+,\\d+,\\d+\\)$/) === null) ground = ground.parentElement;
      const card = getComputedStyle(ground).backgroundColor;
      return paint(card, getComputedStyle(dot).backgroundColor) - paint(card);`;
    const stored = await js(driver, "return localStorage.getItem('lv.theme')");
    // A theme stored before the start is how a user sees the guide in it; the colours are read until the
    // page has ended its transitions.
    const startIn = async (theme) => {
      await js(driver, "arguments[0] === null ? localStorage.removeItem('lv.theme') : localStorage.setItem('lv.theme', arguments[0])", theme);
      await driver.navigate().refresh();
      await waitOpen(driver, "onboarding-guide");
    };
    const contrastIn = async (shown, holds, what) => {
      await startIn(shown);
      let seen;
      try {
        await waitFor(async () => holds((seen = await js(driver, dotContrast))), 5000, what);
      } catch (error) {
        throw new Error(`${error.message} (${seen})`);
      }
    };
    await contrastIn("light", (step) => step < -10, "the dots darker than the light card");
    await contrastIn("dark", (step) => step > 10, "the dots lighter than the dark card");
    await picture(driver, "header-guide-zh-dark-1024x640.png");
    await startIn(stored);
    const titles = [await textOf(driver, "[data-testid=onboarding-title]")];
    for (let slide = 2; slide <= 4; slide++) {
      await click(driver, "[data-testid=onboarding-forward]");
      await waitFor(async () => (await textOf(driver, "[data-testid=onboarding-counter]")) === `${slide} / 4`, SETTLE_MS, `slide ${slide}`);
      titles.push(await textOf(driver, "[data-testid=onboarding-title]"));
    }
    assert.deepEqual(titles, ["连接键盘", "自定义每个按键", "用预设添加层", "关注 AI Agent 的任务"]);
    assert.equal(await textOf(driver, "[data-testid=onboarding-forward]"), "开始使用");
    await click(driver, "[data-testid=onboarding-forward]");
    await waitFor(async () => !(await present(driver, "[data-testid=onboarding-guide]")), SETTLE_MS, "the guide to go");
    assert.equal(await js(driver, "return localStorage.getItem('lv.onboarding.v1')"), "1");
  });

  test("a connected keypad's header and the options menu", async () => {
    await connect(driver, sim);
    await waitFor(async () => !(await present(driver, "dialog[open]")), SETTLE_MS, "the connect dialog to close");
    assert.equal(await textOf(driver, "[data-testid=device-label]"), "Zarvi Q.1");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=wordmark]').getAttribute('src')"), "/lumivorne-text-black.png");
    assert.equal(await js(driver, "return document.querySelector('img[alt=\"Lumivorne Logo\"]').naturalWidth > 0"), true);
    await editorDrawn(driver);
    await stepAside(driver);
    await picture(driver, "header-connected-zh-light-1024x640.png");
    await openKeypadMenu(driver);
    assert.equal(await textOf(driver, "[data-testid=firmware-version]"), "2.3.1");
    await picture(driver, "header-keypad-menu-zh-light-1024x640.png");
    await closeMenu(driver);

    await openOptionsMenu(driver);
    const rows = await js(driver, "return [...document.querySelectorAll('[role=menu] [role=menuitem]')].map((r) => r.dataset.testid)");
    // In the desktop shell the capsule and monitor groups are offered, and a connection offers the channels.
    assert.deepEqual(rows, [
      "menu-clientUpdate",
      "menu-firmwareUpdate",
      "menu-bleProfilesName",
      "menu-bleProfilesClear",
      "menu-language-zh",
      "menu-language-en",
      "menu-theme-system",
      "menu-theme-light",
      "menu-theme-dark",
      "menu-floating-alwaysOnTop",
      "menu-floating-clickThrough",
      "menu-floating-showTokens",
      "menu-floatingResetPosition",
      "menu-monitorIntegrityCheck",
      "menu-monitorDiagExport",
      "menu-licenseNotice",
    ]);
    await assertMenuFits(driver);
    await picture(driver, "header-options-menu-zh-light-1024x640.png");

    // From the keyboard the focused row shows its ring.
    assert.equal(await js(driver, "return document.querySelector('[data-testid=options-menu-popover]').classList.contains('app-options-menu')"), true);
    await driver.switchTo().activeElement().sendKeys(Key.ARROW_DOWN);
    const ring = await waitFor(
      () => js(driver, `
        const row = document.querySelector('.app-options-menu [role^=menuitem][data-focus-visible]');
        return row && { row: row.dataset.testid, shadow: getComputedStyle(row).boxShadow };`),
      SETTLE_MS,
      "a keyboard-focused row",
    );
    assert.match(ring.shadow, /inset/, JSON.stringify(ring));
    assert.notEqual(ring.shadow, "none");
    await picture(driver, "header-options-menu-keyboard-zh-light-1024x640.png");
    await closeMenu(driver);
  });

  test("two Bluetooth channels renamed reach the keypad; a bonded one is cleared after confirming", async () => {
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-bleProfilesName");
    await waitOpen(driver, "ble-profiles-modal");
    await waitFor(() => present(driver, "[data-testid=ble-channel-1] input"), SETTLE_MS, "the channels");
    assert.deepEqual([await channelValue(driver, 1), await channelValue(driver, 3)], ["MacBook Pro", "平板"]);
    await typeInto(await channelInput(driver, 1), "Desk");
    await typeInto(await channelInput(driver, 3), " Tab ");
    await click(driver, "[data-testid=ble-profiles-save]");
    await waitFor(() => present(driver, "[data-testid=ble-profiles-status]"), SETTLE_MS, "the names to be saved");
    assert.equal(await textOf(driver, "[data-testid=ble-profiles-status]"), "名称已保存。");
    assert.deepEqual((await sim.dump()).bleNames, ["Desk", "iPad", "Tab", ""]);
    await picture(driver, "header-ble-profiles-zh-light-1024x640.png");

    // Channel 3 was never paired: nothing to clear there.
    assert.equal(await js(driver, "return document.querySelector('[data-testid=ble-channel-3] button').disabled"), true);
    await click(driver, "[data-testid=ble-channel-2] button");
    await waitFor(() => present(driver, "[data-testid=ble-clear-confirm-2]"), SETTLE_MS, "the confirmation");
    assert.equal((await sim.dump()).bleNames[1], "iPad", "nothing is cleared before confirming");
    await picture(driver, "header-ble-clear-confirm-zh-light-1024x640.png");
    await click(driver, "[data-testid=ble-clear-confirm-2] button:last-child");
    await waitFor(async () => !(await present(driver, "[data-testid=ble-clear-confirm-2]")), SETTLE_MS, "the clear");
    assert.deepEqual((await sim.dump()).bleNames, ["Desk", "", "Tab", ""]);
    // The reload after a clear keeps what is typed; the channel now reads as unpaired.
    await waitFor(async () => (await textOf(driver, "[data-testid=ble-channel-2] h3 + span")) === "未配对", SETTLE_MS, "channel 2 unpaired");
    assert.equal(await channelValue(driver, 2), "iPad");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=ble-channel-2] button').disabled"), true);
    await click(driver, "[data-testid=ble-profiles-modal] > div:last-child button:first-child");
    await waitClosed(driver, "ble-profiles-modal");
  });

  test("restoring stock settings asks first and resets the keypad", async () => {
    await openKeypadMenu(driver);
    await chooseRow(driver, "restore-stock-settings");
    await waitOpen(driver, "stock-settings-modal");
    await picture(driver, "header-stock-settings-zh-light-1024x640.png");
    assert.equal(sim.requests.includes("core.resetSettings"), false);
    await click(driver, "[data-testid=stock-settings-confirm]");
    await waitClosed(driver, "stock-settings-modal");
    await waitFor(() => sim.requests.includes("core.resetSettings"), SETTLE_MS, "the reset to reach the keypad");
    assert.deepEqual((await sim.dump()).bleNames, ["MacBook Pro", "iPad", "", ""]);
  });

  test("the diagnostics export reaches the monitor back end and names its archive", async () => {
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-monitorDiagExport");
    const toast = await waitFor(async () => {
      const text = await textOf(driver, "[data-testid=toast-stack]");
      return text?.includes("诊断包已导出：") && text;
    }, SETTLE_MS, "the export's toast");
    const path = toast.slice(toast.indexOf("诊断包已导出：") + "诊断包已导出：".length).trim().split("\n")[0].trim();
    assert.match(path, /\.zip$/);
    assert.equal(readFileSync(path).subarray(0, 2).toString(), "PK");
    // The toast closes by itself; the pictures that follow show the screen without it.
    await waitFor(async () => !(await textOf(driver, "[data-testid=toast-stack]")), SETTLE_MS, "the toast to close");
  });

  test("the integrity check lists what is missing and the repair installs it", async () => {
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-monitorIntegrityCheck");
    await waitOpen(driver, "integrity-modal");
    const first = await textOf(driver, "[data-testid=integrity-result]");
    assert.match(first, /^缺失：/);
    await picture(driver, "header-integrity-zh-light-1024x640.png");
    await click(driver, "[data-testid=integrity-repair]");
    await waitFor(async () => (await textOf(driver, "[data-testid=integrity-result]")) === "监控文件已修复。", SETTLE_MS, "the repair");
    assert.equal(await present(driver, "[data-testid=integrity-repair]"), false);
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitClosed(driver, "integrity-modal");
  });

  test("in English and dark at full HD: the menu, the channels and the licence notice", async () => {
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-language-en");
    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-theme-dark");
    assert.equal(await js(driver, "return document.documentElement.dataset.theme"), "dark");
    assert.equal(await js(driver, "return localStorage.getItem('lv.theme')"), "dark");
    await waitFor(async () => (await js(driver, "return document.querySelector('[data-testid=wordmark]').getAttribute('src')")) === "/lumivorne-text-white.png", SETTLE_MS, "the light wordmark");
    await picture(driver, "header-connected-en-dark-1920x1080.png", FULL_HD);
    await openOptionsMenu(driver);
    const checked = await js(driver, "return [...document.querySelectorAll('[role=menuitem]')].filter((r) => r.querySelector('svg.lucide-check:not(.invisible)')).map((r) => r.dataset.testid)");
    assert.deepEqual(checked.filter((id) => /language|theme/.test(id)), ["menu-language-en", "menu-theme-dark"]);
    await assertMenuFits(driver);
    await picture(driver, "header-options-menu-en-dark-1920x1080.png");
    await chooseRow(driver, "menu-bleProfilesName");
    await waitOpen(driver, "ble-profiles-modal");
    await waitFor(() => present(driver, "[data-testid=ble-channel-1] input"), SETTLE_MS, "the channels");
    await picture(driver, "header-ble-profiles-en-dark-1920x1080.png");
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitClosed(driver, "ble-profiles-modal");

    await openOptionsMenu(driver);
    await chooseRow(driver, "menu-licenseNotice");
    await waitOpen(driver, "license-notice-modal");
    const notice = await js(driver, "return document.querySelector('[data-testid=license-notice-text]').textContent");
    for (const entry of ["Apache License, Version 2.0", "GTK (Debian package libgtk-3-0)", "WebKitGTK (Debian package", "react 19", "@fontsource-variable/inter"])
      assert.ok(notice.includes(entry), entry);
    await picture(driver, "header-license-notice-en-dark-1920x1080.png");
    await picture(driver, "header-license-notice-en-dark-1024x640.png", SMALL);
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await waitClosed(driver, "license-notice-modal");
  });

  test("?onboarding=1 shows the finished guide again", async () => {
    const url = new URL(await driver.getCurrentUrl());
    url.search = "?onboarding=1";
    await driver.navigate().to(url.toString());
    await waitOpen(driver, "onboarding-guide");
    await picture(driver, "header-guide-en-dark-1920x1080.png", FULL_HD);
    await click(driver, "[data-testid=onboarding-skip]");
    await waitFor(async () => !(await present(driver, "[data-testid=onboarding-guide]")), SETTLE_MS, "the guide to go");
  });
});

describe("a keypad that starts locked", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    sim = await startSimulator(["--locked"]);
    app = await startApp({ args: ["--serial-port", sim.path] });
    driver = app.driver;
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("shows the unlock dialog, which neither Escape nor a click beside it closes, until the keypad unlocks", async () => {
    await connect(driver, sim);
    await waitOpen(driver, "unlock-modal");
    await picture(driver, "header-unlock-zh-light-1024x640.png", SMALL);
    await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await driver.actions().move({ x: 8, y: 8 }).click().perform();
    await picture(driver, "header-unlock-zh-light-1920x1080.png", FULL_HD);
    assert.equal(await openDialog(driver, "unlock-modal"), true);
    assert.equal(await present(driver, "[data-testid=keypad-menu-popover]"), false);
    await sim.command("unlock");
    await waitClosed(driver, "unlock-modal");
  });
});
