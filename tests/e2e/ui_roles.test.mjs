// The real page in each window role inside the application, in both themes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startApp, waitFor, screenshot, By } from "./harness.mjs";
import { connectFromDialog, editorDrawn, stepAside } from "./keymapEditorPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

let app;
let sim;
before(async () => {
  sim = await startSimulator();
  app = await startApp({ args: ["--serial-port", sim.path] });
});
after(async () => {
  await app?.stop();
  await sim?.stop();
});

async function load(query) {
  const { driver } = app;
  await driver.get(`lumivorne://localhost/index.html${query}`);
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 10000, "page load");
}

for (const [query, testid, floating] of [
  ["", "app-root", false],
  ["?window=floating", "floating-root", true],
  ["?window=floating-detail", "floating-detail-root", true],
  ["?window=flaoting", "app-root", false],
]) {
  test(`role for "${query || "no query"}" renders ${testid}`, async () => {
    await load(query);
    const { driver } = app;
    await waitFor(async () => (await driver.findElements(By.css(`[data-testid="${testid}"]`))).length === 1, 5000, testid);
    const bodyClass = await driver.executeScript("return document.body.className");
    assert.equal(bodyClass.split(/\s+/).includes("lv-floating"), floating);
  });
}

for (const theme of ["light", "dark"]) {
  test(`main window in the ${theme} theme with Chinese text, connected to the keypad`, async () => {
    const { driver } = app;
    await load("");
    await driver.executeScript(`localStorage.setItem("lv.theme", "${theme}")`);
    await load("");
    assert.equal(await driver.executeScript("return document.documentElement.dataset.theme"), theme);
    // The theme is set before the page's first render; the root follows once React has mounted.
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="app-root"]'))).length === 1, 5000, "app-root");
    // As a user meets it: the keypad picked in the connect dialog, its editor drawn.
    await connectFromDialog(driver, sim, "zh");
    await editorDrawn(driver);
    // The pointer leaves the dialog's row it picked, which now lies over a key.
    await stepAside(driver);
    const text = await driver.findElement(By.css('[data-testid="app-root"]')).getText();
    assert.match(text, /[\u4e00-\u9fff]/, "Chinese text is shown");
    await screenshot(driver, `main-window-${theme}.png`);
  });
}

test("local storage survives a restart of the application", async () => {
  const { driver, home } = app;
  await driver.executeScript('localStorage.setItem("lv.e2e-probe", "kept")');
  await app.stop();
  app = await startApp({ home });
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 10000);
  assert.equal(await app.driver.executeScript('return localStorage.getItem("lv.e2e-probe")'), "kept");
});
