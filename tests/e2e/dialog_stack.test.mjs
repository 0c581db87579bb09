// A dialog over another: a locked keypad with older firmware opens the firmware dialog and the unlock dialog
// over it. Each dialog's backdrop dims and blurs what lies under it, the lower dialog included, and the
// lower dialog is sharp again once the upper one has gone.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import { TEST_APP, screenshot, startApp, waitFor } from "./harness.mjs";
import { firmwareStore, OLD_VERSION } from "./firmwarePage.mjs";
import { connectFromDialog } from "./keymapEditorPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const SLOW = 30000;
const SMALL = { width: 1024, height: 640 };
const UNLOCK = "[data-testid=unlock-modal]";
const FIRMWARE = "[data-testid=firmware-update-modal]";

/** The blur in pixels that an element's filter applies now, 0 without one. */
const BLUR_OF = `
  const blurOf = (element) => {
    const id = /url\\("?#([\\w-]+)"?\\)/.exec(element?.style.filter ?? "")?.[1];
    return id ? Number(document.getElementById(id)?.querySelector("feGaussianBlur")?.getAttribute("stdDeviation")) : 0;
  };
  const dialogOf = (selector) => document.querySelector(selector)?.closest("dialog");`;
const blurs = (driver) =>
  driver.executeScript(`${BLUR_OF}
    return { page: blurOf(document.getElementById("root")), firmware: blurOf(dialogOf("${FIRMWARE}")),
      unlock: blurOf(dialogOf("${UNLOCK}")), open: [...document.querySelectorAll("dialog[open]")].length };`);

async function stackedDialogs({ language, theme }) {
  const store = await firmwareStore({ blocks: 64 });
  const sim = await startSimulator(["--version", OLD_VERSION, "--locked"], { quiet: true });
  const app = await startApp({ binary: TEST_APP, args: ["--serial-port", sim.path], env: store.env });
  const { driver } = app;
  try {
    await driver.manage().window().setRect(SMALL);
    await driver.executeScript(`localStorage.setItem("lv.theme", "${theme}")`);
    await driver.navigate().refresh();
    await connectFromDialog(driver, sim, language);
    // The newer firmware opens its dialog by itself, and the locked keypad its unlock dialog over it.
    const titles = () => driver.executeScript(`return [...document.querySelectorAll("dialog[open] h2")].map((h) => h.textContent)`);
    await waitFor(async () => (await blurs(driver)).open === 2, SLOW, "the unlock dialog over the firmware dialog").catch(async (error) => {
      throw new Error(`${error.message}; open: ${JSON.stringify(await titles())}`);
    });
    // Once the upper backdrop has faded in, both the page and the lower dialog are blurred by 2 px.
    let seen;
    await waitFor(async () => isDeepStrictEqual((seen = await blurs(driver)), { page: 2, firmware: 2, unlock: 0, open: 2 }), SLOW, "the lower dialog blurred").catch((error) => {
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    await screenshot(driver, `dialogs-stacked-${language}-${theme}-1024x640.png`);

    await sim.command("unlock");
    await waitFor(async () => (await blurs(driver)).open === 1, SLOW, "the unlock dialog gone");
    assert.deepEqual(await blurs(driver), { page: 2, firmware: 0, unlock: 0, open: 1 });
  } finally {
    await app.stop();
    await sim.stop();
    await store.close();
  }
}

describe("a dialog over another", { timeout: 300000 }, () => {
  test("blurs the lower dialog with the page, in English and light", () => stackedDialogs({ language: "en", theme: "light" }));
  test("blurs the lower dialog with the page, in Chinese and dark", () => stackedDialogs({ language: "zh", theme: "dark" }));
});
