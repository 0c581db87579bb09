// The stand-in monitor's folder for the sidebar's end-to-end tests: seeded files, fault switches, the files
// the application writes.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, stopMonitorOf, waitFor } from "./harness.mjs";

// A busy machine stretches the monitor's start and the 3 s poll; every wait is on a condition.
export const SLOW = 60000;

export const pad = (n) => String(n).padStart(2, "0");
export const now = new Date();
export const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;

export function monitorFolder(home) {
  return join(home, "LumivorneStudio", "monitor");
}

/** Today's counts and this month's history as the stand-in reads them from its folder. */
export function seedMonitorFiles(home) {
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

export const stopStandIn = (home) => stopMonitorOf(home);

export const readMap = (home) => {
  try {
    return JSON.parse(readFileSync(join(monitorFolder(home), "harness_map.json"), "utf8")).mapping;
  } catch {
    return null;
  }
};
export const readMode = (home) => {
  try {
    return readFileSync(join(monitorFolder(home), "harness_mode.txt"), "utf8").trim();
  } catch {
    return null;
  }
};

export const js = (driver, script, ...args) => driver.executeScript(script, ...args);
export const text = (driver, selector) => js(driver, `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
export const panelStatus = (driver) => js(driver, "return document.querySelector('[data-testid=token-panel]')?.dataset.status ?? null");
/** The layer the token panel shows beside the task slots ("L3"), or null when it shows none. */
export const panelLayer = (driver) =>
  js(driver, "return [...document.querySelectorAll('[data-testid=task-slots] span')].map((s) => s.textContent).find((t) => /^L\\d+$/.test(t)) ?? null");
export const agentButton = (driver, label) => driver.findElement(By.css(`[data-testid=agent-strip] button[aria-label="${label}"]`));

export async function pressAgent(driver, label) {
  await waitFor(() => js(driver, `return !document.querySelector('[data-testid=agent-strip] button[aria-label="${label}"]').disabled`), SLOW, `${label} enabled`);
  // The strip scrolls sideways; the press goes to the button itself wherever the strip is scrolled.
  await js(driver, "arguments[0].click()", await agentButton(driver, label));
}

export async function setFault(home, fault) {
  const file = join(monitorFolder(home), "faults.txt");
  if (fault) writeFileSync(file, `${fault}\n`);
  else rmSync(file, { force: true });
}

/** Opens the token calendar from the token panel's button named `label` and waits for its legend. */
export async function openCalendar(driver, label) {
  await (await driver.findElement(By.css(`[data-testid=token-panel] button[aria-label="${label}"]`))).click();
  await waitFor(() => js(driver, "return document.querySelectorAll('[data-testid=calendar-legend] tr[data-harness]').length > 0"), SLOW, "the legend");
}

export const MONITOR_ENV = { LUMIVORNE_MONITOR_SUPERVISOR: "detached" };

