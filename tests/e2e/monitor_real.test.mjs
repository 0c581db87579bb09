// The real application with the real monitor program in a private HOME: a Codex session the test writes
// where Codex writes its own reaches the capsule, the task card's click reaches the monitor, and the token
// panel and calendar show what the monitor counted.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { spawn } from "node:child_process";
import { By, invoke, freshHome, waitFor, screenshot } from "./harness.mjs";
import { openEditor } from "./keymapEditorPage.mjs";
import { chooseLanguage, chooseTheme } from "./headerPage.mjs";
import { MONITOR_ENV, SLOW, js, month, monitorFolder, now, pad, panelStatus, pressAgent, stopStandIn, text } from "./monitor-fixture.mjs";
import { geometry, run, screenShot, switchToPage, windowId } from "./x11-windows.mjs";

const CAPSULE = "Lumivorne";
const CAPSULE_CONFIG = { alwaysOnTop: true, clickThrough: false, showTokens: true, showStates: true, collapsed: false, x: null, y: null };
const iso = (date) => date.toISOString();
const today = `${month}-${pad(now.getDate())}`;
// An earlier day of this month for the calendar's history (today itself on the 1st).
const earlier = new Date(now.getFullYear(), now.getMonth(), Math.max(1, now.getDate() - 1), 12, 0, 0);
const earlierDay = `${month}-${pad(earlier.getDate())}`;

const line = (type, payload, at = new Date()) => JSON.stringify({ timestamp: iso(at), type, payload }) + "\n";
const tokens = (total, cached) => ({
  type: "token_count",
  info: { total_token_usage: { input_tokens: total - 100, cached_input_tokens: cached, output_tokens: 100, total_tokens: total }, last_token_usage: { total_tokens: total } },
});

function sessionFile(home, date, id) {
  const dir = join(home, ".codex", "sessions", `${date.getFullYear()}`, pad(date.getMonth() + 1), pad(date.getDate()));
  mkdirSync(dir, { recursive: true });
  return join(dir, `rollout-${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T12-00-00-${id}.jsonl`);
}

const slots = (driver) => js(driver, "return [...document.querySelectorAll('.floating-slot')].map((s) => [s.dataset.state, s.getAttribute('aria-label')])");
const monitorLog = (home) => {
  try {
    return readFileSync(join(monitorFolder(home), "monitor.log"), "utf8");
  } catch {
    return "";
  }
};

describe("the real monitor program watching a Codex session", { timeout: 600000 }, () => {
  const home = freshHome();
  const live = sessionFile(home, now, "live-thread");
  let sim;
  let app;
  let driver;
  let main;
  let agent;

  before(async () => {
    // A process that looks like Codex working in the session's folder, so a quiet session stays online.
    mkdirSync(join(home, "checkout"), { recursive: true });
    agent = spawn("sleep", ["3600"], { argv0: "codex", cwd: join(home, "checkout"), stdio: "ignore" });
    // Yesterday's work, already on disk before the monitor starts.
    const old = sessionFile(home, earlier, "old-thread");
    writeFileSync(old, line("session_meta", { id: "old-thread", cwd: "/work/shop" }, earlier) + line("event_msg", tokens(50000, 20000), earlier));
    writeFileSync(live, line("session_meta", { id: "live-thread", cwd: join(home, "checkout") }));
    ({ sim, app, driver } = await openEditor([], { home, env: { ...MONITOR_ENV, LUMIVORNE_TEST_MONITOR_BUNDLE: "" } }));
    main = await driver.getWindowHandle();
    await driver.manage().window().setRect({ width: 1024, height: 640 });
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    await stopStandIn(home);
    agent?.kill();
  });

  test("pressing Codex installs the real program, which counts the session files on disk", async () => {
    await pressAgent(driver, "Codex");
    await waitFor(async () => (await panelStatus(driver)) === "ok", SLOW, "live data");
    const program = readFileSync(join(monitorFolder(home), "lumivorne-monitor"));
    assert.equal(program.subarray(0, 4).toString("latin1"), "\x7fELF");
    await waitFor(async () => (await text(driver, "[data-testid=token-agent]")) === "Codex", SLOW, "Codex followed");
  });

  test("a turn the session starts shows running in slot 1 with its title, and done when it completes", async () => {
    assert.deepEqual(await invoke(driver, "floating_toggle", { open: true, config: CAPSULE_CONFIG }), { ok: true, value: true });
    const capsule = await waitFor(() => windowId(app.pid, CAPSULE), SLOW, "the capsule window");
    await switchToPage(driver, "floating");
    appendFileSync(live, line("event_msg", { type: "task_started", turn_id: "t1" }) + line("event_msg", { type: "user_message", message: "Ship the checkout page" }));
    await waitFor(async () => (await slots(driver))[0]?.[0] === "1", SLOW, "slot 1 running");
    assert.equal((await slots(driver))[0][1], "Task 1 · Running");
    appendFileSync(live, line("event_msg", tokens(24800, 20000)) + line("event_msg", tokens(24800, 20000)));
    appendFileSync(live, line("event_msg", { type: "task_complete", turn_id: "t1", last_agent_message: "Checkout page shipped" }));
    await waitFor(async () => (await slots(driver))[0]?.[0] === "2", SLOW, "slot 1 done");
    await screenShot(driver, "monitor-real-capsule-en-light.png");

    // A click on the slot appends its line; the monitor takes it and the done task counts as seen.
    const r = await js(driver, "const r = document.querySelector(\".floating-slot[data-slot='0']\").getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
    const g = geometry(capsule);
    run("xdotool", ["mousemove", String(Math.round(g.x + r[0])), String(Math.round(g.y + r[1]))]);
    run("xdotool", ["click", "1"]);
    await waitFor(() => readFileSync(join(monitorFolder(home), "ble_commands.txt"), "utf8").endsWith("K:1\n"), SLOW, "K:1 appended");
    // The stand-in agent has no terminal window: the monitor says so in its log.
    await waitFor(() => monitorLog(home).includes(`slot 1: nothing to raise for task live-thread: no window belongs to process ${agent.pid}`), SLOW, "the monitor took K:1");
    // The card the click opened carries the session's own title.
    await switchToPage(driver, "floating-detail");
    await waitFor(async () => (await text(driver, ".floating-detail-title")) === "Ship the checkout page", SLOW, "the task's title in its card");
    await screenShot(driver, "monitor-real-card-en-light.png");
    await switchToPage(driver, "floating");
    await waitFor(async () => (await slots(driver))[0]?.[0] === "0", SLOW, "slot 1 seen");
  });

  test("the token panel shows what the monitor counted and the calendar its history", async () => {
    await driver.switchTo().window(main);
    let shown;
    await waitFor(async () => (shown = await text(driver, "[data-testid=token-today]")) === "24.8k", SLOW, "today's tokens").catch((error) => {
      throw new Error(`${error.message}; the panel shows ${shown}`);
    });
    // 20,000 of the 24,800 tokens were read from the cache.
    assert.match(await text(driver, "[data-testid=token-panel]"), /New 4,800（Cached 20.0k）/);
    await screenshot(driver, "monitor-real-sidebar-en-light.png");
    await chooseTheme(driver, "dark");
    await screenshot(driver, "monitor-real-sidebar-en-dark.png");
    await chooseTheme(driver, "light");
    await (await driver.findElement(By.css('[data-testid=token-panel] button[aria-label="Token calendar"]'))).click();
    await waitFor(() => js(driver, "return document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]').length > 0"), SLOW, "the legend");
    const expected = earlierDay === today ? "74.8k" : "50.0k";
    assert.equal(await text(driver, `[data-day="${earlierDay}"] span:last-child`), expected);
    await screenshot(driver, "monitor-real-calendar-en-light.png");
    await (await driver.findElement(By.css('[data-testid=token-calendar] button[aria-label="Close"]'))).click();
    await waitFor(() => js(driver, "return document.querySelector('dialog[open]') === null"), SLOW, "the calendar closed");
  });

  test("the capsule in Chinese, dark", async () => {
    // Chosen in the main window as a user does; the capsule opened again after reads them.
    await chooseLanguage(driver, "zh");
    await chooseTheme(driver, "dark");
    assert.deepEqual(await invoke(driver, "floating_toggle", { open: false, config: CAPSULE_CONFIG }), { ok: true, value: false });
    assert.deepEqual(await invoke(driver, "floating_toggle", { open: true, config: CAPSULE_CONFIG }), { ok: true, value: true });
    await waitFor(() => windowId(app.pid, CAPSULE), SLOW, "the capsule window");
    await switchToPage(driver, "floating");
    await waitFor(async () => (await slots(driver))[0]?.[1]?.includes("1"), SLOW, "the capsule's slot");
    await screenShot(driver, "monitor-real-capsule-zh-dark.png");
    await driver.switchTo().window(main);
  });
});
