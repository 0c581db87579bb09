// Binding keys and managing macros in the real application with the UI's own pickers, against the
// keypad simulator: every edit must reach the keypad as the right decoded request.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key, startApp, screenshot, waitFor } from "./harness.mjs";
import { fixtureScript } from "./device-fixture.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const KP = 1, MO = 4, CHORD = 8, USER_MACRO = 9;
const kp = (modifiers, id) => ((modifiers << 24) | (7 << 16) | id) >>> 0;

const binding = (behaviorId, param1 = 0, param2 = 0) => ({
  keymap: { setLayerBinding: { layerId: 0, keyPosition: 0, binding: { behaviorId, param1, param2 } } },
});

describe("binding keys and editing macros", () => {
  let app;
  let sim;
  let driver;
  let mark = 0;

  /** Waits for the simulator to decode `expected` (after the previous one awaited). */
  const request = async (expected, what) => {
    const found = await waitFor(
      () => {
        const lines = sim.lines;
        for (let i = mark; i < lines.length; i++) {
          if (!lines[i].startsWith("request ")) continue;
          try {
            assert.deepEqual(JSON.parse(lines[i].slice(8)), expected);
            return i + 1;
          } catch {
            // another request
          }
        }
        return 0;
      },
      8000,
      `${what}: ${JSON.stringify(expected)}\n${sim.lines.slice(mark).join("\n")}\n${sim.stderr.split("\n").slice(-8).join("\n")}`,
    );
    mark = found;
  };
  const css = (selector) => waitFor(async () => (await driver.findElements(By.css(selector)))[0], 5000, selector);
  const click = async (selector) => (await css(selector)).click();
  const type = async (selector, text) => {
    const field = await css(selector);
    await field.clear();
    await field.sendKeys(text);
  };
  const choose = async (selector, value) =>
    driver.executeScript(
      "const s = document.querySelector(arguments[0]); s.value = arguments[1]; s.dispatchEvent(new Event('change', { bubbles: true }));",
      selector,
      String(value),
    );
  const shot = (name) => screenshot(driver, name);
  const pickBehavior = async (identifier) => {
    await click("[data-testid=behavior-button]");
    await click(`[data-testid=behavior-table] [data-identifier="${identifier}"]`);
  };
  const pickKey = async (query, optionId) => {
    await type("[data-testid=key-table] input[type=search]", query);
    await click(`[data-testid=key-table] [data-option="${optionId}"]`);
  };

  before(async () => {
    sim = await startSimulator(["--log-requests"]);
    app = await startApp({ args: ["--serial-port", sim.path] });
    driver = app.driver;
    await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 15000, "page load");
    await driver.manage().window().setRect({ width: 1024, height: 640 });
    const script = await fixtureScript("key-binding-page");
    await driver.executeAsyncScript(`${script}\nwindow.lvKeyBinding.mount(arguments[0]).then(() => arguments[1](true));`, sim.path);
    await css("[data-testid=workbench]");
    mark = sim.lines.length;
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("a key press with a modifier, then a chord of three values", async () => {
    await click("[data-testid=add-key-value]");
    await pickKey("left_shift", "key:225");
    await request(binding(KP, kp(0x02, 0x14)), "Shift + Q as a key press");
    await shot("key-value-editor.png");

    await click("[data-testid=add-key-value]");
    await pickKey("字母 b", "key:5");
    // Shift, Q and B as key-chord tokens: two per parameter.
    await request(binding(CHORD, (0x14 << 16) | 0xe1, 0x05), "Shift + Q + B as a key chord");
    await driver.findElement(By.css("[data-testid=key-table] input[type=search]")).sendKeys(Key.ESCAPE);
  });

  test("a layer behaviour and its target layer", async () => {
    await click("[data-testid=behavior-button]");
    await css("[data-testid=behavior-table]");
    await shot("binding-picker.png");
    await click('[data-testid=behavior-table] [data-identifier="mo"]');
    await request(binding(MO, 0), "Momentary Layer to the base layer");
    await choose("[data-testid=parameter-layer]", 2);
    await request(binding(MO, 2), "Momentary Layer to Media");
  });

  test("a user macro", async () => {
    await pickBehavior("user_macro");
    await request(binding(USER_MACRO, 0), "the first macro");
    await css("[data-testid=macro-selector]");
    await choose("[data-testid=macro-selector]", 2);
    await request(binding(USER_MACRO, 2), "the macro with id 2");
  });

  test("creating, editing and deleting macros", async () => {
    await click("[data-testid=macro-manage]");
    await css("dialog[open] [data-testid=macro-list]");
    await click('dialog[open] [data-testid=macro-slot][data-id="1"] button');
    await css("dialog[open] [data-testid=macro-editor]");
    await click("dialog[open] [data-testid=add-step-text]");
    await type("dialog[open] [data-field=macroText]", "hello");
    await click("dialog[open] [data-testid=add-step-key]");
    await click("dialog[open] [data-testid=add-step-delay]");
    await shot("macro-editor.png");
    // In the dark theme the number fields draw no light native spinners.
    const lang = await driver.executeScript("return document.documentElement.lang.startsWith('zh') ? 'zh' : 'en'");
    const theme = await driver.executeScript("return document.documentElement.dataset.theme ?? ''");
    await driver.executeScript("window.lvKeyBinding.look(arguments[0], 'dark')", lang);
    const fields = await driver.executeScript(
      "return [...document.querySelectorAll('dialog[open] input[type=number]')].map((field) => getComputedStyle(field).appearance)",
    );
    assert.ok(fields.length > 0, "the delay step's number field");
    assert.deepEqual(fields, fields.map(() => "textfield"));
    await shot("macro-editor-dark.png");
    await driver.executeScript("window.lvKeyBinding.look(arguments[0], arguments[1])", lang, theme || "light");
    await click("dialog[open] [data-testid=macro-save]");
    await request(
      {
        macro: {
          setMacro: {
            id: 1,
            name: "宏 2",
            steps: [
              { text: { text: "hello" } },
              { key: { usage: 458756, modifiers: 0, repeat: 1, holdMs: 50, gapMs: 30 } },
              { delay: { ms: 200 } },
            ],
          },
        },
      },
      "the new macro",
    );
    await css('dialog[open] [data-testid=macro-slot][data-id="1"]');

    const editButton = await css('dialog[open] [data-testid=macro-slot][data-id="0"] button');
    await editButton.click();
    await type("dialog[open] [data-testid=macro-name]", "Ship it");
    await click("dialog[open] [data-testid=macro-save]");
    await request(
      {
        macro: {
          setMacro: {
            id: 0,
            name: "Ship it",
            steps: [
              { text: { text: "git push" } },
              { key: { usage: 0x070028, modifiers: 0, repeat: 1, holdMs: 0, gapMs: 0 } },
              { delay: { ms: 200 } },
            ],
          },
        },
      },
      "the renamed macro",
    );

    const slot2 = 'dialog[open] [data-testid=macro-slot][data-id="2"]';
    const buttons = await waitFor(async () => {
      const found = await driver.findElements(By.css(`${slot2} button`));
      return found.length === 2 && found;
    }, 5000, "edit and delete of macro 3");
    await buttons[1].click();
    await click("dialog[open] [data-testid=macro-delete-confirm]");
    await request({ macro: { deleteMacro: 2 } }, "the deleted macro");
    await waitFor(async () => (await driver.findElements(By.css(`${slot2} button`))).length === 1, 5000, "the empty slot");
  });

  test("the pickers and the macro editor in English and dark, at full HD", async () => {
    await driver.executeScript("window.lvKeyBinding.look('en', 'dark')");
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
    await click('dialog[open] [data-testid=macro-slot][data-id="0"] button');
    await css("dialog[open] [data-testid=macro-editor]");
    await waitFor(async () => (await driver.executeScript("return document.querySelector('dialog[open] h2').textContent")) === "Macros", 5000, "English");
    await shot("macro-editor-en-dark-fullhd.png");
    await click("dialog[open] [data-testid=macro-cancel]");
    await driver.findElement(By.css("dialog[open] h2 + button")).click();
    await waitFor(async () => (await driver.findElements(By.css("dialog[open]"))).length === 0, 5000, "the manager to close");
    await pickBehavior("kp");
    await request(binding(KP, kp(0, 4)), "A as a key press");
    await click("[data-testid=key-value-slot]");
    await css("[data-testid=key-table]");
    await shot("key-value-editor-en-dark-fullhd.png");
  });
});
