// The application connected to the keypad simulator with the keymap editor drawn, in the language asked for.
import { By, startApp, waitFor } from "./harness.mjs";
import { startSimulator } from "./keypad-sim.mjs";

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
  }, SETTLE_MS, "the page in its language");
  // The dialog's rows are drawn again on every scan; a row that went stale is looked up again.
  await waitFor(async () => {
    try {
      const [row] = await driver.findElements(By.css(`dialog[open] [role=option][aria-label*="${sim.path}"]`));
      if (row && (await driver.executeScript("return arguments[0].innerText.trim() !== ''", row))) return (await row.click(), true);
    } catch (error) {
      if (error.name !== "StaleElementReferenceError") throw error;
    }
    return false;
  }, SETTLE_MS, "the simulator in the device list");
  await waitFor(() => driver.executeScript("return document.querySelectorAll('[data-testid=key]').length > 0"), SETTLE_MS, "the first key drawn");
  await waitFor(() => driver.executeScript("return !document.querySelector('dialog[open]')"), SETTLE_MS, "the connect dialog to close");
}
