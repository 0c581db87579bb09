// The monitor's sidebar and calendar in Chinese at full HD, in both themes.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { clickShown, keysUnderToolbar, openEditor, stepAside } from "./keymapEditorPage.mjs";
import { By, freshHome, waitFor, screenshot, settle } from "./harness.mjs";
import { chooseTheme, closeDialog } from "./headerPage.mjs";
import { openCalendar, SLOW, pad, now, month, monitorFolder, seedMonitorFiles, stopStandIn, readMap, readMode, js, text, panelStatus, panelLayer, agentButton, pressAgent, setFault, MONITOR_ENV } from "./monitor-fixture.mjs";

describe("the monitor's sidebar in Chinese at full HD", { timeout: 300000 }, () => {
  const home = freshHome();
  let sim;
  let app;
  let driver;

  before(async () => {
    seedMonitorFiles(home);
    ({ sim, app, driver } = await openEditor([], { home, env: MONITOR_ENV, language: "zh" }));
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    await stopStandIn(home);
  });

  test("with live data, in both themes; the observer row says it is not available here", async () => {
    await pressAgent(driver, "DeepSeek");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "DeepSeek", SLOW, "deepseek mode");
    await waitFor(() => text(driver, "[data-testid=observer-deepseek]"), SLOW, "the observer row");
    assert.equal(await text(driver, "[data-testid=observer-deepseek]"), "DeepSeek 状态采集当前系统暂不支持");
    await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data");
    // DeepSeek has no layer in the map, so the panel names none.
    assert.equal(await panelLayer(driver), null);
    await screenshot(driver, "monitor-sidebar-zh-light-fullhd.png");
    await chooseTheme(driver, "dark");
    await screenshot(driver, "monitor-sidebar-zh-dark-fullhd.png");
    await openCalendar(driver, "Token 日历");
    assert.match(await text(driver, "[data-testid=calendar-month]"), /^\d{4}年\d{1,2}月$/);
    await screenshot(driver, "token-calendar-zh-dark-fullhd.png");
    // The theme is chosen from the options menu behind the calendar: closed first, opened again after.
    await closeDialog(driver);
    await chooseTheme(driver, "light");
    await openCalendar(driver, "Token 日历");
    await screenshot(driver, "token-calendar-zh-light-fullhd.png");
  });

  test("the sidebar's contents fit its width at 1024 and 1280 px", async () => {
    // The calendar the test before left open would stand over the sidebar in the shots.
    if (await js(driver, "return !!document.querySelector('dialog[open]')")) await closeDialog(driver);
    // The calendar's button, pointed at and given the focus back, would show its tooltip over the heading.
    await stepAside(driver);
    for (const size of [{ width: 1024, height: 640 }, { width: 1280, height: 720 }]) {
      await driver.manage().window().setRect(size);
      await waitFor(() => js(driver, `return window.innerWidth === ${size.width}`), SLOW, `the window at ${size.width} px`);
      const fit = await js(driver, `
        const sidebar = document.querySelector('[data-testid=token-panel]').closest('aside');
        const edge = sidebar.getBoundingClientRect();
        const heading = document.querySelector('[data-testid=token-heading]');
        const within = (el) => { const box = el.getBoundingClientRect(); return box.left >= edge.left && box.right <= edge.right; };
        return {
          heading: heading.scrollWidth <= heading.clientWidth && within(heading),
          buttons: [...heading.parentElement.parentElement.querySelectorAll('button')].every(within),
          sidebar: sidebar.scrollWidth <= sidebar.clientWidth,
        };`);
      assert.deepEqual(fit, { heading: true, buttons: true, sidebar: true }, `at ${size.width} px`);
      await screenshot(driver, `monitor-sidebar-zh-light-${size.width}x${size.height}.png`);
    }
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
  });

  test("the fitted keys stand beside or below the toolbar and zoom menu, never under them", async () => {
    assert.equal(await js(driver, "return localStorage.getItem('keymapScale') ?? 'auto'"), "auto");
    const clear = async (what) => {
      // The fit follows the key area as the page lays it out again.
      let seen;
      await waitFor(async () => {
        seen = await keysUnderToolbar(driver);
        return seen.keys > 0 && seen.inCorner.length === 0;
      }, SLOW, "the keys clear of the toolbar").catch(() => undefined);
      assert.deepEqual([seen.under, seen.inCorner], [[], []], `keys under the toolbar ${what}: ${JSON.stringify(seen)}`);
    };
    const resize = async (size) => {
      await driver.manage().window().setRect(size);
      await waitFor(() => js(driver, `return window.innerWidth === ${size.width}`), SLOW, `the window at ${size.width} px`);
    };
    for (const size of [{ width: 1024, height: 640 }, { width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
      await resize(size);
      await clear(`at ${size.width} x ${size.height}`);
    }
    // With the rail folded away the key area takes the column's height, and the drawing grows toward the toolbar.
    // The column lays itself out again after the resize (the fit, then the rail's place below it): a click
    // aimed before that lands where the button no longer stands.
    await resize({ width: 1024, height: 640 });
    await clear("at 1024 x 640 before the rail folds");
    await settle(driver);
    await clickShown(driver, "[data-testid=preset-rail-collapse]");
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=preset-rail-expand]')"), SLOW, "the rail folded");
    await clear("at 1024 x 640 with the rail folded");
    await driver.findElement(By.css("[data-testid=preset-rail-expand]")).click();
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=preset-list]')"), SLOW, "the rail open");
    await resize({ width: 1920, height: 1080 });
  });
});
