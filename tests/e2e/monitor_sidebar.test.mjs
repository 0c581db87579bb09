// The monitor's sidebar, token panel and calendar in the real application against the stand-in monitor
// program: the mode reaches the mode file, the layer map follows the keypad's layers, the page reads the
// monitor's HTTP service under the application's content policy, and each of its faults shows and clears.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openEditor } from "./editor-session.mjs";
import { By, Key, freshHome, invoke, screenshot, waitFor } from "./harness.mjs";

// A busy machine stretches the monitor's start and the 3 s poll; every wait is on a condition.
const SLOW = 60000;

const pad = (n) => String(n).padStart(2, "0");
const now = new Date();
const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;

function monitorFolder(home) {
  return join(home, "LumivorneStudio", "monitor");
}

/** Today's counts and this month's history as the stand-in reads them from its folder. */
function seedMonitorFiles(home) {
  const dir = monitorFolder(home);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "daily.json"), JSON.stringify({ tokens: { claude: 12840, codex: 1240000, trae: 5100 } }));
  writeFileSync(
    join(dir, "daily_history.json"),
    JSON.stringify({
      [`${month}-01`]: { codex: 300000, claude: 12000 },
      [`${month}-02`]: { claude: 64000, trae: 9000, deepseek: 21000 },
      [`${month}-03`]: { workbuddy: 4000 },
    }),
  );
}

function stopStandIn(home) {
  try {
    const pid = Number(readFileSync(join(monitorFolder(home), "monitor.pid"), "utf8"));
    if (pid > 0) process.kill(pid, "SIGKILL");
  } catch {
    // never started, or already gone
  }
}

const readMap = (home) => {
  try {
    return JSON.parse(readFileSync(join(monitorFolder(home), "harness_map.json"), "utf8")).mapping;
  } catch {
    return null;
  }
};
const readMode = (home) => {
  try {
    return readFileSync(join(monitorFolder(home), "harness_mode.txt"), "utf8").trim();
  } catch {
    return null;
  }
};

const js = (driver, script, ...args) => driver.executeScript(script, ...args);
const text = (driver, selector) => js(driver, `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const panelStatus = (driver) => js(driver, "return document.querySelector('[data-testid=token-panel]')?.dataset.status ?? null");
const agentButton = (driver, label) => driver.findElement(By.css(`[data-testid=agent-strip] button[aria-label="${label}"]`));

async function pressAgent(driver, label) {
  await waitFor(() => js(driver, `return !document.querySelector('[data-testid=agent-strip] button[aria-label="${label}"]').disabled`), SLOW, `${label} enabled`);
  // The strip scrolls sideways; the press goes to the button itself wherever the strip is scrolled.
  await js(driver, "arguments[0].click()", await agentButton(driver, label));
}

async function setFault(home, fault) {
  const file = join(monitorFolder(home), "faults.txt");
  if (fault) writeFileSync(file, `${fault}\n`);
  else rmSync(file, { force: true });
}

/** A screenshot once the page has painted its last change and every animation has finished. */
async function shot(driver, name) {
  await driver.executeAsyncScript(function (done) {
    const frames = () => requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    Promise.all(document.getAnimations().map((a) => a.finished.catch(() => undefined))).then(frames);
  });
  await shot(driver, name);
}

const MONITOR_ENV = { LUMIVORNE_MONITOR_SUPERVISOR: "detached" };

describe("the monitor's sidebar against the stand-in monitor", () => {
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

  test("renaming a layer to an agent's name pushes the map again", async () => {
    const row = await waitFor(async () => {
      for (const r of await driver.findElements(By.css("[data-testid=layer-row]")))
        if ((await r.findElement(By.css("[data-testid=layer-name]")).getText()) === "Claude Code") return r;
      return null;
    }, 5000, "the row of layer 5");
    await (await row.findElement(By.css("[data-testid=layer-rename]"))).click();
    const field = await waitFor(() => driver.findElement(By.css("dialog[open] [data-testid=layer-name-input]")), 5000, "the rename dialog");
    await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE, "Trae Agent", Key.ENTER);
    await waitFor(() => readMap(home)?.["5"] === "trae", SLOW, "layer 5 mapped to trae");
    assert.deepEqual(readMap(home), { 1: "codex", 2: "workbuddy", 5: "trae" });
    await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), 5000, "the rename dialog closed");
  });

  test("automatic mode follows the monitor's agent and shows its layer", async () => {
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

  for (const fault of ["http500", "badjson", "slow", "hangup"]) {
    test(`the panel shows the monitor's ${fault} fault and recovers when it is gone`, async () => {
      await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data before the fault");
      const shown = await text(driver, "[data-testid=token-today]");
      await setFault(home, fault);
      // The first failure after a success is an error, the next ones offline; the last numbers stay.
      await waitFor(async () => (await panelStatus(driver)) === "error", SLOW, "the error state");
      assert.equal(await js(driver, "return document.querySelector('[data-testid=task-slots]')"), null);
      assert.equal(await text(driver, "[data-testid=token-today]"), shown);
      await waitFor(async () => (await panelStatus(driver)) === "offline", SLOW, "the offline state");
      assert.equal(await text(driver, "[data-testid=token-today]"), shown);
      await setFault(home, null);
      await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "recovered");
    });
  }

  test("the calendar shows this month's history with its ring chart", async () => {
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

  test("pressing the mode already on stops the monitor", async () => {
    await pressAgent(driver, "Trae");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Trae", SLOW, "trae mode");
    await pressAgent(driver, "Trae");
    await waitFor(() => readMode(home) === "off", SLOW, "the mode file off");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "Off", SLOW, "the status line off");
  });
});

describe("the monitor's sidebar in Chinese at full HD", () => {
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
    stopStandIn(home);
  });

  test("with live data, in both themes; the observer row says it is not available here", async () => {
    await pressAgent(driver, "DeepSeek");
    await waitFor(async () => (await text(driver, "[data-testid=monitor-status-line]")) === "DeepSeek", SLOW, "deepseek mode");
    await waitFor(() => text(driver, "[data-testid=observer-deepseek]"), SLOW, "the observer row");
    assert.equal(await text(driver, "[data-testid=observer-deepseek]"), "DeepSeek 状态采集当前系统暂不支持");
    await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data");
    await shot(driver, "monitor-sidebar-zh-light-fullhd.png");
    await js(driver, "document.documentElement.dataset.theme = 'dark'");
    await shot(driver, "monitor-sidebar-zh-dark-fullhd.png");
    await (await driver.findElement(By.css('[data-testid=token-panel] button[aria-label="Token 日历"]'))).click();
    await waitFor(() => js(driver, "return document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]').length > 0"), SLOW, "the legend");
    assert.match(await text(driver, "[data-testid=calendar-month]"), /^\d{4}年\d{1,2}月$/);
    await shot(driver, "token-calendar-zh-dark-fullhd.png");
    await js(driver, "document.documentElement.dataset.theme = 'light'");
    await shot(driver, "token-calendar-zh-light-fullhd.png");
  });
});
