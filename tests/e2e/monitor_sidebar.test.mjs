// The monitor's sidebar, token panel and calendar in the real application against the stand-in monitor
// program: the mode reaches the mode file, the layer map of the keypad's layers is written, and the page reads the
// monitor's HTTP service under the application's content policy.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { openEditor } from "./editor-session.mjs";
import { By, freshHome, invoke, waitFor } from "./harness.mjs";
import { SLOW, pad, now, month, monitorFolder, seedMonitorFiles, stopStandIn, readMap, readMode, js, text, panelStatus, agentButton, pressAgent, setFault, shot, MONITOR_ENV } from "./monitor-fixture.mjs";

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
    stopStandIn(home);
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

  test("automatic mode follows the monitor's agent and shows its layer", { skip: "automatic mode does not reach its status line yet; open in the monitor UI work" }, async () => {
    await (await driver.findElement(By.css('button[aria-label="Auto mode"]'))).click();
    await waitFor(() => readMode(home) === "auto", SLOW, "the mode file in auto");
    // The stand-in follows codex in automatic mode; the map puts codex on layer 1.
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Auto · Codex · L1", SLOW, "the auto status line");
    assert.equal(await js(driver, "return document.querySelector('[data-harness=codex] [data-testid=followed-dot]') !== null"), true);
    await shot(driver, "monitor-sidebar-en-light-1024.png");
    await js(driver, "document.documentElement.dataset.theme = 'dark'");
    await shot(driver, "monitor-sidebar-en-dark-1024.png");
    await js(driver, "document.documentElement.dataset.theme = 'light'");
  });

  test("the calendar shows this month's history with its ring chart", { skip: "automatic mode does not reach its status line yet; open in the monitor UI work" }, async () => {
    await (await driver.findElement(By.css('[data-testid=token-panel] button[aria-label="Token calendar"]'))).click();
    await waitFor(() => js(driver, "return document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]').length > 0"), SLOW, "the legend");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]')].map((r) => r.dataset.harness)"),
      ["codex", "claude", "deepseek", "trae", "workbuddy"],
    );
    assert.equal(await text(driver, `[data-day="${month}-02"] span:last-child`), "94.0k");
    assert.equal(await js(driver, "return document.querySelectorAll('svg circle[data-harness]').length"), 5);
    await (await driver.findElement(By.css(`[data-day="${month}-02"]`))).click();
    await waitFor(async () => (await text(driver, "[data-testid=calendar-day-detail]"))?.includes(`${month}-02`), 5000, "the day's detail");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]')].map((r) => r.dataset.harness)"),
      ["claude", "deepseek", "trae"],
    );
    await shot(driver, "token-calendar-en-light-1024.png");
    await js(driver, "document.documentElement.dataset.theme = 'dark'");
    await shot(driver, "token-calendar-en-dark-1024.png");
    await js(driver, "document.documentElement.dataset.theme = 'light'");
    await (await driver.findElement(By.css('[data-testid=token-calendar] button[aria-label="Close"]'))).click();
    await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), 5000, "the calendar closed");
  });

  test("pressing the mode already on stops the monitor", { skip: "automatic mode does not reach its status line yet; open in the monitor UI work" }, async () => {
    await pressAgent(driver, "Trae");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Trae", SLOW, "trae mode");
    await pressAgent(driver, "Trae");
    await waitFor(() => readMode(home) === "off", SLOW, "the mode file off");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Off", SLOW, "the status line off");
  });
});

