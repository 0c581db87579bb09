// The monitor's sidebar, token panel and calendar in the real application against the stand-in monitor
// program: the mode reaches the mode file, the layer map follows the keypad's layers, and the page reads the
// monitor's HTTP service under the application's content policy.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openEditor } from "./keymapEditorPage.mjs";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, closeWindow, freshHome, invoke, visibleWindows, waitFor, screenshot } from "./harness.mjs";
import { chooseTheme } from "./headerPage.mjs";
import { openCalendar, SLOW, pad, now, month, monitorFolder, seedMonitorFiles, stopStandIn, readMap, readMode, js, text, panelStatus, panelLayer, agentButton, pressAgent, setFault, MONITOR_ENV } from "./monitor-fixture.mjs";

const DEFAULT_CAPSULE = { alwaysOnTop: true, clickThrough: false, showTokens: true, showStates: true, collapsed: false, x: null, y: null };
const readFloatingConfig = (home) => JSON.parse(readFileSync(join(home, ".config", "com.lumivorne.studio", "floating.json"), "utf8"));

describe("the monitor's sidebar against the stand-in monitor", { timeout: 600000 }, () => {
  const home = freshHome();
  let sim;
  let app;
  let driver;

  before(async () => {
    seedMonitorFiles(home);
    ({ sim, app, driver } = await openEditor([], { home, env: MONITOR_ENV }));
    await driver.manage().window().setRect({ width: 1024, height: 640 });
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    await stopStandIn(home);
  });

  test("starts with the monitor off, and the layer map of the keypad's layers already written", async () => {
    await waitFor(() => text(driver, "[data-testid=monitor-status-line]"), SLOW, "the sidebar");
    assert.equal(await text(driver, "[data-testid=monitor-status-line]"), "Off");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('[data-testid=agent-strip] button')].map((b) => b.getAttribute('aria-label'))"),
      ["Codex", "Work Buddy", "Claude", "智谱", "Trae", "DeepSeek"],
    );
    await waitFor(() => readMap(home), SLOW, "harness_map.json");
    // The simulator's layer 5 is named "Claude Code".
    assert.deepEqual(readMap(home), { 1: "codex", 2: "workbuddy", 5: "claude" });
    // Nothing listens yet: the panel says so and shows no numbers.
    await waitFor(async () => (await panelStatus(driver)) === "offline", SLOW, "the panel offline");
    assert.equal(await text(driver, "[data-testid=token-today]"), "-");
    assert.equal(await text(driver, "[data-testid=token-hint]"), "Turn on the monitor to see token usage.");
  });

  test("an agent's button starts the monitor in that mode; live data arrives in the panel", async () => {
    await pressAgent(driver, "Claude");
    await waitFor(() => readMode(home) === "claude", SLOW, "the mode file");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Claude", SLOW, "the status line");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=agent-strip] button[aria-label=Claude]').getAttribute('aria-pressed')"), "true");
    // The first task slot is running once the keypad's slot key reaches the command file.
    assert.equal((await invoke(driver, "activate_slot", { slot: 0 })).ok, true);
    await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data");
    await waitFor(async () => (await js(driver, "return document.querySelector('[data-slot=\"1\"]')?.dataset.state")) === "1", SLOW, "slot 1 running");
    assert.equal(await text(driver, "[data-testid=token-agent]"), "Claude");
    assert.equal(await text(driver, "[data-testid=token-today]"), "1.3M");
    assert.deepEqual(await js(driver, "return [...document.querySelectorAll('[data-slot]')].map((s) => s.dataset.state)"), ["1", "4", "4", "4"]);
  });

  test("renaming a layer to an agent's name pushes the map again", async () => {
    // The layer list may sit below the fold of the sidebar at this size: the row is found by its text.
    const rename = await waitFor(
      () =>
        js(driver, `const row = [...document.querySelectorAll("[data-testid=layer-row]")]
          .find((r) => r.querySelector("[data-testid=layer-name]")?.textContent === "Claude Code");
        row?.scrollIntoView({ block: "center" });
        return row?.querySelector("[data-testid=layer-rename]") ?? null;`),
      SLOW,
      "the row of layer 5",
    );
    // The panels above the list change with every live answer; the press goes to the button itself, as the
    // agent strip's presses do.
    await js(driver, "arguments[0].click()", rename);
    const field = await waitFor(async () => (await driver.findElements(By.css("dialog[open] [data-testid=layer-name-input]")))[0], SLOW, "the rename dialog");
    await field.sendKeys(Key.chord(Key.CONTROL, "a"));
    await field.sendKeys(Key.BACK_SPACE);
    await field.sendKeys("Trae Agent", Key.ENTER);
    await waitFor(() => readMap(home)?.["5"] === "trae", SLOW, "layer 5 mapped to trae");
    assert.deepEqual(readMap(home), { 1: "codex", 2: "workbuddy", 5: "trae" });
    // The modal keeps the page inert until its closing animation ends, and a starved renderer starts that
    // animation only with its next frame, which a loaded machine can hold back for seconds.
    await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), SLOW, "the rename dialog closed");
  });

  test("automatic mode follows the monitor's agent and shows its layer", async () => {
    await (await driver.findElement(By.css('button[aria-label="Auto mode"]'))).click();
    await waitFor(() => readMode(home) === "auto", SLOW, "the mode file in auto");
    // The stand-in follows codex in automatic mode; the map puts codex on layer 1.
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Auto · Codex · L1", SLOW, "the auto status line");
    assert.equal(await js(driver, "return document.querySelector('[data-harness=codex] [data-testid=followed-dot]') !== null"), true);
    // The token panel polls on its own; the picture waits until it follows codex too.
    await waitFor(async () => (await text(driver, "[data-testid=token-agent]")) === "Codex", SLOW, "the panel on codex");
    assert.equal(await panelLayer(driver), "L1");
    await screenshot(driver, "monitor-sidebar-en-light-1024.png");
    await chooseTheme(driver, "dark");
    await screenshot(driver, "monitor-sidebar-en-dark-1024.png");
    await chooseTheme(driver, "light");
  });

  const closeCalendar = async () => {
    await (await driver.findElement(By.css('[data-testid=token-calendar] button[aria-label="Close"]'))).click();
    await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), SLOW, "the calendar closed");
  };

  test("the calendar shows this month's history with its ring chart", async () => {
    await openCalendar(driver, "Token calendar");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]')].map((r) => r.dataset.harness)"),
      ["codex", "claude", "deepseek", "trae", "workbuddy"],
    );
    assert.equal(await text(driver, `[data-day="${month}-02"] span:last-child`), "94.0k");
    assert.equal(await js(driver, "return document.querySelectorAll('svg circle[data-harness]').length"), 5);
    await (await driver.findElement(By.css(`[data-day="${month}-02"]`))).click();
    await waitFor(async () => (await text(driver, "[data-testid=calendar-day-detail]"))?.includes(`${month}-02`), SLOW, "the day's detail");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]')].map((r) => r.dataset.harness)"),
      ["claude", "deepseek", "trae"],
    );
    await screenshot(driver, "token-calendar-en-light-1024.png");
    // The theme is chosen from the options menu behind the calendar: closed first, opened again after.
    await closeCalendar();
    await chooseTheme(driver, "dark");
    await openCalendar(driver, "Token calendar");
    await (await driver.findElement(By.css(`[data-day="${month}-02"]`))).click();
    await waitFor(async () => (await text(driver, "[data-testid=calendar-day-detail]"))?.includes(`${month}-02`), SLOW, "the day's detail");
    await screenshot(driver, "token-calendar-en-dark-1024.png");
    await closeCalendar();
    await chooseTheme(driver, "light");
  });

  test("pressing the mode already on stops the monitor", async () => {
    await pressAgent(driver, "Trae");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Trae", SLOW, "trae mode");
    await pressAgent(driver, "Trae");
    await waitFor(() => readMode(home) === "off", SLOW, "the mode file off");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Off", SLOW, "the status line off");
  });

  test("the capsule switch opens and closes the capsule; closed by the window manager, the switch turns off", async () => {
    const capsuleShown = () => visibleWindows(app.pid, "Lumivorne").length === 1;
    const switchOn = () => js(driver, "return document.querySelector('[data-testid=monitor-controls] button[aria-label=\"Floating window\"]').getAttribute('aria-pressed') === 'true'");
    const press = async () => {
      await waitFor(() => js(driver, "return !document.querySelector('[data-testid=monitor-controls] button[aria-label=\"Floating window\"]').disabled"), SLOW, "the switch free");
      await js(driver, "document.querySelector('[data-testid=monitor-controls] button[aria-label=\"Floating window\"]').click()");
    };
    await press();
    await waitFor(switchOn, SLOW, "the switch on");
    await waitFor(capsuleShown, SLOW, "the capsule shown");
    // Opening stores the page's preferences; the capsule's page then stores its placement.
    const { placement: _, ...preferences } = readFloatingConfig(home);
    assert.deepEqual(preferences, DEFAULT_CAPSULE);
    await waitFor(() => readFloatingConfig(home).placement, SLOW, "the capsule's placement");
    const placed = readFloatingConfig(home).placement;
    await press();
    await waitFor(async () => !(await switchOn()), SLOW, "the switch off");
    await waitFor(() => !capsuleShown(), SLOW, "the capsule hidden");
    // With a placement stored, closing keeps it and stores no other position.
    assert.deepEqual(readFloatingConfig(home), { ...DEFAULT_CAPSULE, placement: placed });
    await press();
    await waitFor(capsuleShown, SLOW, "the capsule shown again");
    await waitFor(switchOn, SLOW, "the switch on again");
    assert.equal(closeWindow(visibleWindows(app.pid, "Lumivorne")[0]), 0);
    await waitFor(async () => !(await switchOn()), SLOW, "the switch off after the window manager closed the capsule");
  });
});
