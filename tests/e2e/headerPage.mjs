// The main window's header in the real application: opening its menus and choosing their rows.
import { By, Key, waitFor } from "./harness.mjs";

// A loaded machine can hold the page's next frame back for seconds: every step waits on its condition.
const SETTLE_MS = 30000;

const shown = (driver, selector) =>
  driver.executeScript(`return !!document.querySelector(${JSON.stringify(selector)})`);

async function openMenu(driver, button, popover) {
  if (!(await shown(driver, popover))) await driver.findElement(By.css(button)).click();
  await waitFor(() => shown(driver, popover), SETTLE_MS, popover);
}

export const openKeypadMenu = (driver) =>
  openMenu(driver, "[data-testid=keypad-menu]", "[data-testid=keypad-menu-popover]");
export const openOptionsMenu = (driver) =>
  openMenu(driver, "[data-testid=options-menu]", "[data-testid=options-menu-popover]");

/** Presses a row of an open menu by its test id; the menu closes with the choice. */
export async function chooseRow(driver, testId) {
  const row = await waitFor(async () => (await driver.findElements(By.css(`[data-testid=${testId}]`)))[0], SETTLE_MS, testId);
  // A menu taller than its cap scrolls: a row below the fold is scrolled to first, as a user does.
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest' })", row);
  try {
    await row.click();
  } catch (error) {
    if (error.name !== "ElementNotInteractableError") throw error;
    // Where the driver finds no point of the row to press (a page scrolled under its header), the row is
    // pressed as assistive technology presses it.
    await driver.executeScript("arguments[0].click()", row);
  }
  await waitFor(async () => !(await shown(driver, "[role=menu]")), SETTLE_MS, "the menu to close");
}

export async function closeMenu(driver) {
  await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
  await waitFor(async () => !(await shown(driver, "[role=menu]")), SETTLE_MS, "the menu to close");
}

const openModal = (driver) => driver.executeScript("return !!document.querySelector('dialog[open]')");

/**
 * Applies a theme ("system", "light", "dark") or a language ("zh", "en") the way a user does, from the
 * options menu, and waits until the page shows it. A user cannot reach the menu behind an open dialog: the
 * choice comes before the dialog opens.
 */
async function chooseFromOptions(driver, row, shown) {
  if (await openModal(driver)) throw new Error(`${row}: a dialog is open, and the options menu behind it cannot be reached`);
  await openOptionsMenu(driver);
  await chooseRow(driver, row);
  await waitFor(shown, SETTLE_MS, `${row} applied`);
}

export const chooseTheme = (driver, theme) =>
  chooseFromOptions(driver, `menu-theme-${theme}`, () =>
    driver.executeScript("return localStorage.getItem('lv.theme') === arguments[0]", theme),
  );

export const chooseLanguage = (driver, language) =>
  chooseFromOptions(driver, `menu-language-${language}`, () =>
    driver.executeScript("return document.documentElement.lang === arguments[0]", language === "zh" ? "zh-CN" : "en"),
  );

/** Closes the open dialog with Escape, as a user does to reach the page behind it. */
export async function closeDialog(driver) {
  await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
  await waitFor(async () => !(await openModal(driver)), SETTLE_MS, "the dialog to close");
}
