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
  await row.click();
  await waitFor(async () => !(await shown(driver, "[role=menu]")), SETTLE_MS, "the menu to close");
}

export async function closeMenu(driver) {
  await driver.switchTo().activeElement().sendKeys(Key.ESCAPE);
  await waitFor(async () => !(await shown(driver, "[role=menu]")), SETTLE_MS, "the menu to close");
}
