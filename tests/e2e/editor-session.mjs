// The application connected to a fresh keypad simulator, in the language wanted, with its first keys drawn.
import { By, startApp, waitFor } from "./harness.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const js = (driver, script, ...args) => driver.executeScript(script, ...args);

export async function openEditor(args = [], { language = "en" } = {}) {
  const sim = await startSimulator(args);
  const app = await startApp({ args: ["--serial-port", sim.path] });
  const { driver } = app;
  // The page stores its language once it has rendered: until it shows the one wanted, store that and reload.
  const title = language === "zh" ? "欢迎使用 Lumivorne Studio" : "Welcome to Lumivorne Studio";
  await waitFor(async () => {
    try {
      const text = await driver.executeScript("return document.readyState === 'complete' ? document.body.innerText : ''");
      if (text.includes(title)) return true;
      if (text.includes("Lumivorne Studio"))
        await driver.executeScript(`localStorage.setItem('vantrel-studio-language', '${language}'); setTimeout(() => location.reload(), 50);`);
    } catch {
      // the page was unloading
    }
    return false;
  }, 20000, "the page in its language");
  // The dialog's rows are drawn again on every scan; a row that went stale is looked up again.
  await waitFor(async () => {
    try {
      const [row] = await driver.findElements(By.css(`dialog[open] [role=option][aria-label*="${sim.path}"]`));
      if (row && (await js(driver, "return arguments[0].innerText.trim() !== ''", row))) return (await row.click(), true);
    } catch (error) {
      if (error.name !== "StaleElementReferenceError") throw error;
    }
    return false;
  }, 15000, "the simulator in the device list");
  await waitFor(() => driver.executeScript("return document.querySelectorAll('[data-testid=key]').length > 0"), 10000, "the first key drawn");
  await waitFor(() => driver.executeScript("return !document.querySelector('dialog[open]')"), 5000, "the connect dialog to close");
  return { sim, app, driver };
}

