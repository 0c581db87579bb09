// The keymap editor in the real application against the keypad simulator: key bindings chosen in the
// editor's picker, how it looks in both themes, both languages and two window sizes, and a 10-layer keypad.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, screenshot, waitFor } from "./harness.mjs";
import {
  Key,
  captions,
  click,
  clickShown,
  dump,
  enabled,
  js,
  keyName,
  keyNames,
  layerNames,
  look,
  openEditor,
  requestsOf,
  selectedLayer,
  typeInto,
} from "./keymapEditorPage.mjs";

describe("the keymap editor's binding picker and looks on a 12-key, 4-layer keypad", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    ({ sim, app, driver } = await openEditor());
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("keys show what they send; a key chosen in the binding picker reaches the keypad and is undone", async () => {
    await driver.findElements(By.css("[data-testid=layer-row]")).then((rows) => rows[0].click());
    // Captions follow once the keypad's behaviours are read, which may be after the first key is drawn.
    await waitFor(async () => (await captions(driver)).get(0) === "Q", 10000, "the captions");
    const before = await captions(driver);
    // Key presses by their key, the macro by its name, other behaviours by theirs.
    assert.deepEqual([0, 1, 5, 8, 10, 11].map((p) => before.get(p)), ["Q", "W", "A", "Mod-Tap", "Deploy", "Bluetooth"]);
    assert.equal([...before.values()].includes("Key Press"), false);

    await click(driver, '[data-testid=key][data-position="0"]');
    await click(driver, "[data-testid=key-binding] [data-testid=key-value-slot]");
    const search = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-table] input[type=search]")))[0], 3000, "the key table");
    await search.sendKeys("b");
    await clickShown(driver, '[data-testid=key-table] [data-option="key:5"]');
    await waitFor(async () => (await captions(driver)).get(0) === "B", 5000, "the new key on the drawing");
    assert.equal(requestsOf(sim, "setLayerBinding").at(-1), "setLayerBinding { binding { behaviorId: 1 param1: 458757 } }");
    assert.deepEqual((await dump(sim)).layers[0].bindings[0], [1, 0x70005, 0]);

    // The key table closes with the choice; undo is offered once the edit has run through the queue.
    await waitFor(() => enabled(driver, "[data-testid=undo]"), 5000, "undo to be offered");
    await click(driver, "[data-testid=undo]");
    await waitFor(async () => (await captions(driver)).get(0) === "Q", 5000, "the key undone");
    assert.equal(requestsOf(sim, "setLayerBinding").at(-1), "setLayerBinding { binding { behaviorId: 1 param1: 458772 } }");
  });

  test("looks finished in the dark theme, at 1024 x 640 and at full HD", async () => {
    await click(driver, '[data-testid=key][data-position="5"]');
    await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-name-input]")))[0], 3000, "the detail panel");
    await look(driver, "dark");
    // A key pressed in the window shows its caption in a band of its own below the keys.
    await driver.actions().sendKeys("k").perform();
    await waitFor(() => js(driver, "return document.querySelector('[data-testid=host-key-caption]')?.textContent === 'K'"), 3000, "the host key caption");
    const overlap = await js(driver, `
      const caption = document.querySelector('[data-testid=host-key-caption]').getBoundingClientRect();
      return [...document.querySelectorAll('[data-testid=key]')].some((k) => k.getBoundingClientRect().bottom > caption.top);`);
    assert.equal(overlap, false, "the caption covers no key");
    await screenshot(driver, "keymap-editor-dark.png");

    await look(driver, "dark", { width: 1024, height: 640 });
    await click(driver, "[data-testid=key-binding] [data-testid=key-value-slot]");
    await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-table]")))[0], 3000, "the key table");
    await screenshot(driver, "keymap-editor-en-dark-1024x640.png");
    await driver.findElement(By.css("[data-testid=key-table] input[type=search]")).sendKeys(Key.ESCAPE);

    await look(driver, "light", { width: 1920, height: 1080 });
    await screenshot(driver, "keymap-editor-en-light-1920x1080.png");
  });
});

describe("the keymap editor on a 16-key, 10-layer keypad", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    ({ sim, app, driver } = await openEditor(["--layers", "10", "--keys", "16"], { language: "zh" }));
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("lists every layer and draws 14 keys", async () => {
    assert.equal((await layerNames(driver)).length, 10);
    assert.deepEqual(
      (await keyNames(driver)).map(([position]) => position),
      [0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15],
      "the keypad's own layout, never the fallback, is the first drawn",
    );
    await click(driver, '[data-testid=key][data-position="9"]');
    await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-detail]")))[0], 3000, "the detail panel");
    await screenshot(driver, "keymap-editor-10-layers.png");
    await look(driver, "dark", { width: 1920, height: 1080 });
    await screenshot(driver, "keymap-editor-zh-dark-1920x1080.png");
    await look(driver, "light", { width: 1024, height: 640 });
    await screenshot(driver, "keymap-editor-zh-light-1024x640.png");
  });
});

