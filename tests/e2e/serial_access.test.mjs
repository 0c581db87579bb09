// A keypad port that refuses the user, in the real application. The tests run as root, so the program is
// started without the power to override file permissions, on a pseudo-terminal that only "nobody" may open.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, chownSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, TEST_APP, startApp, screenshot, waitFor } from "./harness.mjs";
import { chooseTheme, closeDialog } from "./headerPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const NOBODY = 65534;
const LANGUAGE_KEY = "vantrel-studio-language";
const DIALOG = "dialog[open]:has([role=listbox])";

const HOW_TO = {
  zh: (port) => `没有权限打开端口 ${port}：请安装 Lumivorne Studio 的 udev 规则（70-lumivorne-keypad.rules），或将当前用户加入 dialout 组后重新登录`,
  en: (port) =>
    `No permission to open port ${port}. Install the Lumivorne Studio udev rule (70-lumivorne-keypad.rules), or add your user to the dialout group and log in again.`,
};

const textOf = async (element) => (await element.getDriver().executeScript("return arguments[0].innerText", element)).trim();
const js = (driver, script) => driver.executeScript(script);

describe("a keypad port the user may not open", () => {
  const wrapperDir = mkdtempSync(join(tmpdir(), "lv-e2e-access-"));
  const wrapper = join(wrapperDir, "lumivorne-studio-unprivileged");
  let sim;
  let app;

  async function chooseThePort() {
    const row = await waitFor(
      async () => {
        for (const option of await app.driver.findElements(By.css(`${DIALOG} [role=option]`)))
          if ((await option.getAttribute("aria-label")) === `CLI Port: ${sim.path}（${sim.path}）` && (await textOf(option)) !== "")
            return option;
        return null;
      },
      10000,
      "the port's row",
    );
    await row.click();
  }

  async function connectError() {
    return waitFor(
      async () => {
        const [shown] = await app.driver.findElements(By.css(`${DIALOG} [data-testid=connect-error]`));
        return shown && (await textOf(shown));
      },
      10000,
      "the connect error",
    );
  }

  /** The refused connect in both themes, each chosen from the options menu past the dialog, as a user does. */
  async function shoot(name, errorText) {
    const { driver } = app;
    for (const theme of ["light", "dark"]) {
      await closeDialog(driver);
      await chooseTheme(driver, theme);
      await (await driver.findElement(By.css("[data-testid=open-connect]"))).click();
      await chooseThePort();
      assert.equal(await connectError(), errorText);
      await screenshot(driver, `${name}-${theme}.png`);
    }
  }

  before(async () => {
    sim = await startSimulator();
    chownSync(sim.path, NOBODY, NOBODY);
    chmodSync(sim.path, 0o600);
    writeFileSync(
      wrapper,
      `#!/bin/sh\nexec /usr/bin/setpriv --bounding-set=-dac_override,-dac_read_search --inh-caps=-dac_override,-dac_read_search -- '${TEST_APP}' "$@"\n`,
      { mode: 0o755 },
    );
    app = await startApp({ binary: wrapper, args: ["--serial-port", sim.path] });
    await app.driver.manage().window().setRect({ width: 1024, height: 640 });
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    rmSync(wrapperDir, { recursive: true, force: true });
  });

  test("the refused connect says how to get access, in Chinese", async () => {
    await chooseThePort();
    assert.equal(await connectError(), HOW_TO.zh(sim.path));
    await shoot("serial-access-zh", HOW_TO.zh(sim.path));
  });

  test("and in English", async () => {
    const { driver } = app;
    // The page reads its language when it first renders: store it, then load again.
    await js(driver, `localStorage.setItem('${LANGUAGE_KEY}', 'en');`);
    await driver.navigate().refresh();
    await waitFor(async () => (await js(driver, "return document.body?.innerText ?? ''")).includes("Welcome to Lumivorne Studio"), 10000, "the page in English");
    await chooseThePort();
    assert.equal(await connectError(), HOW_TO.en(sim.path));
    await shoot("serial-access-en", HOW_TO.en(sim.path));
  });
});
