// The keymap editor in the real application against the keypad simulator: opening it and reading and
// driving its page, for the editor's end-to-end tests.
import { By, startApp, waitFor } from "./harness.mjs";
import { chooseTheme } from "./headerPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const require = (await import("node:module")).createRequire(new URL("../../ui/package.json", import.meta.url));
export const { Key, Origin } = require("selenium-webdriver");

/** The fields of every request of one kind that reached the simulator, as its log line shows them. */
export const requestsOf = (sim, member) =>
  [...sim.stderr.matchAll(new RegExp(`request \\d+ keymap\\.${member} (.*)`, "g"))].map((m) => m[1]);

export const dump = (sim) => sim.dump();

// A loaded machine can hold the page's next frame back for seconds, and a dialog closes only after its
// exit animation has started and ended: every step waits on its condition with room for that.
const SETTLE_MS = 60000;

export async function openEditor(args = [], { language = "en", home, env } = {}) {
  const sim = await startSimulator(args);
  let app;
  try {
    app = await startApp({ args: ["--serial-port", sim.path], home, env });
    await showEditor(app.driver, sim, language);
  } catch (error) {
    // The caller never gets these to stop; left running they would keep the test file alive.
    await app?.stop();
    await sim.stop();
    throw error;
  }
  return { sim, app, driver: app.driver };
}

async function showEditor(driver, sim, language) {
  await connectFromDialog(driver, sim, language);
  await waitFor(() => driver.executeScript("return document.querySelectorAll('[data-testid=key]').length > 0"), SETTLE_MS, "the first key drawn");
  await waitFor(() => driver.executeScript("return !document.querySelector('dialog[open]')"), SETTLE_MS, "the connect dialog to close");
}

/**
 * Waits until the editor stands as a user meets it once connected: its keys drawn, no dialog over it, and
 * the preset rail, or the bar that opens it, in its place.
 */
export async function editorDrawn(driver) {
  await waitFor(
    () =>
      driver.executeScript(`return document.querySelectorAll('[data-testid=key]').length > 0 && !document.querySelector('dialog[open]')
        && !!document.querySelector('[data-testid=preset-list], [data-testid=preset-rail-expand]')`),
    SETTLE_MS,
    "the editor drawn with its preset rail",
  );
}

/**
 * Moves the pointer to the footer and clicks there, as a user who is done with a control does: no hover,
 * focus or tooltip stays on it.
 */
export async function stepAside(driver) {
  const footer = await driver.findElement(By.css("[data-testid=app-footer]"));
  await driver.actions().move({ origin: footer }).click().perform();
  await waitFor(() => driver.executeScript("return !document.querySelector('[role=tooltip]')"), SETTLE_MS, "no tooltip left standing");
}

/**
 * The drawn keys, by position, that lie under the key area's toolbar or zoom menu (`under`) or in the corner
 * box the two take together (`inCorner`: beside the narrower zoom menu, below the toolbar), with the boxes
 * compared. "auto" leaves both empty: it fits the keys beside or below the corner.
 */
export const keysUnderToolbar = (driver) =>
  driver.executeScript(`
    const box = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const controls = ['[data-testid=keymap-toolbar]', '[data-testid=zoom-menu]'].map((s) => box(document.querySelector(s)));
    const corner = { left: Math.min(...controls.map((c) => c.left)), top: Math.min(...controls.map((c) => c.top)),
      right: Math.max(...controls.map((c) => c.right)), bottom: Math.max(...controls.map((c) => c.bottom)) };
    const keys = [...document.querySelectorAll('[data-testid=key]')].map((k) => ({ position: k.dataset.position ?? '', ...box(k) }));
    const meets = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return { under: keys.filter((k) => controls.some((c) => meets(k, c))).map((k) => k.position),
      inCorner: keys.filter((k) => meets(k, corner)).map((k) => k.position), keys: keys.length, controls };`);

/** Shows the page in `language` and picks the simulator's port in the connect dialog. */
export async function connectFromDialog(driver, sim, language) {
  const titles = { zh: "欢迎使用 Lumivorne Studio", en: "Welcome to Lumivorne Studio" };
  const shown = () =>
    driver.executeScript(
      "return document.readyState === 'complete' ? Object.entries(arguments[0]).find(([, t]) => document.body.innerText.includes(t))?.[0] ?? null : null",
      titles,
    );
  // The page reads its language when it first renders: once drawn in another one, store it and load again.
  // The driver's own reload returns once the new page has loaded, so no later script meets the unload.
  if ((await waitFor(shown, SETTLE_MS, "the page drawn")) !== language) {
    await driver.executeScript(`localStorage.setItem('vantrel-studio-language', '${language}');`);
    await driver.navigate().refresh();
    await waitFor(async () => (await shown()) === language, SETTLE_MS, "the page in its language");
  }
  // The dialog's rows are drawn again on every scan; a row that went stale is looked up again.
  await waitFor(async () => {
    try {
      const [row] = await driver.findElements(By.css(`dialog[open] [role=option][aria-label*="${sim.path}"]`));
      if (row && (await js(driver, "return arguments[0].innerText.trim() !== ''", row))) return (await row.click(), true);
    } catch (error) {
      if (error.name !== "StaleElementReferenceError") throw error;
    }
    return false;
  }, SETTLE_MS, "the simulator in the device list");
}

export const js = (driver, script, ...args) => driver.executeScript(script, ...args);
export const keyNames = (driver) =>
  js(driver, "return [...document.querySelectorAll('[data-testid=key]')].map((k) => [Number(k.dataset.position ?? -1), k.querySelector('[data-testid=key-label]')?.textContent ?? ''])");
export const keyName = async (driver, position) => new Map(await keyNames(driver)).get(position);
export const click = async (driver, selector) => (await driver.findElement(By.css(selector))).click();
/** Clicks an element inside a scrolled panel once it is shown: the key table opens below the visible part. */
export async function clickShown(driver, selector) {
  const element = await waitFor(async () => (await driver.findElements(By.css(selector)))[0], 3000, selector);
  await js(driver, "arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
}
export const layerNames = (driver) => js(driver, "return [...document.querySelectorAll('[data-testid=layer-name]')].map((n) => n.textContent)");
export const selectedLayer = (driver) =>
  js(driver, "return document.querySelector('[data-testid=layer-row][aria-selected=true] [data-testid=layer-name]')?.textContent");
/** Replaces a field's text as a user would: select all, delete, type. */
export async function typeInto(field, ...keys) {
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(Key.BACK_SPACE);
  await field.sendKeys(...keys);
}
/** Sizes the window and shows the page in a theme the way a user chooses it, from the options menu. */
export async function look(driver, theme, size) {
  if (size) await driver.manage().window().setRect(size);
  await chooseTheme(driver, theme);
}
export const enabled = (driver, selector) => js(driver, `return !document.querySelector(${JSON.stringify(selector)})?.disabled`);

