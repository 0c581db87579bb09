// The keymap editor in the real application against the keypad simulator: key bindings chosen in the
// editor's picker, how it looks in both themes, both languages and two window sizes, and a 10-layer keypad.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, screenshot, waitFor } from "./harness.mjs";
import {
  Key,
  click,
  clickShown,
  dump,
  editorDrawn,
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
    // The binding picker shows a key's value once the behaviours are read, as the rail does.
    await editorDrawn(driver);
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("a key shows its name or nothing; a key chosen in the binding picker reaches the keypad and is undone", async () => {
    await driver.findElements(By.css("[data-testid=layer-row]")).then((rows) => rows[0].click());
    // What a key does shows in the detail panel; its face holds its name alone, centred in bold.
    const faces = await js(driver, `return [...document.querySelectorAll('[data-testid=key]')].map((key) => {
      const label = key.querySelector('[data-testid=key-label]');
      return [key.textContent === (label?.textContent ?? ''), label ? getComputedStyle(label).fontWeight : '700', label ? getComputedStyle(label).textAlign : 'center'];
    })`);
    assert.deepEqual(faces, faces.map(() => [true, "700", "center"]));

    await click(driver, '[data-testid=key][data-position="0"]');
    await click(driver, "[data-testid=key-binding] [data-testid=key-value-slot]");
    const search = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-table] input[type=search]")))[0], 3000, "the key table");
    await search.sendKeys("b");
    await clickShown(driver, '[data-testid=key-table] [data-option="key:5"]');
    await waitFor(() => requestsOf(sim, "setLayerBinding").length > 0, 5000, "the new key sent");
    assert.equal(requestsOf(sim, "setLayerBinding").at(-1), "setLayerBinding { binding { behaviorId: 1 param1: 458757 } }");
    assert.deepEqual((await dump(sim)).layers[0].bindings[0], [1, 0x70005, 0]);

    // The key table closes with the choice; undo is offered once the edit has run through the queue.
    await waitFor(() => enabled(driver, "[data-testid=undo]"), 5000, "undo to be offered");
    await click(driver, "[data-testid=undo]");
    await waitFor(() => requestsOf(sim, "setLayerBinding").length > 1, 5000, "the key undone");
    assert.equal(requestsOf(sim, "setLayerBinding").at(-1), "setLayerBinding { binding { behaviorId: 1 param1: 458772 } }");
  });

  test("a key name of 15 bytes fits its key at every zoom without breaking inside a word", async () => {
    const zoomTo = async (label) => {
      await click(driver, "[data-testid=zoom-menu]");
      const option = await waitFor(async () => {
        for (const o of await driver.findElements(By.css("[role=option]"))) if ((await o.getText()) === label) return o;
        return null;
      }, 3000, `the zoom ${label}`);
      await option.click();
      await waitFor(
        () => js(driver, "return document.querySelector('[data-testid=zoom-menu]').textContent.includes(arguments[0]) && ![...document.querySelectorAll('[role=option]')].some((o) => o.textContent === '25%')", label),
        5000,
        "the zoom menu closed",
      );
    };
    const measure = `
      const key = document.querySelector('[data-testid=key][data-position="1"]');
      const label = key.querySelector('[data-testid=key-label]');
      const k = key.getBoundingClientRect();
      const l = label.getBoundingClientRect();
      const text = label.firstChild;
      // A word drawn on one line has all its pieces at one height.
      const words = [...label.textContent.matchAll(/[A-Za-z0-9]+/g)].map((m) => {
        const range = document.createRange();
        range.setStart(text, m.index);
        range.setEnd(text, m.index + m[0].length);
        return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
      });
      return { inside: l.left >= k.left - 0.5 && l.right <= k.right + 0.5 && l.top >= k.top - 0.5 && l.bottom <= k.bottom + 0.5,
        overflow: label.scrollWidth > label.clientWidth, words };`;
    await click(driver, '[data-testid=key][data-position="1"]');
    const input = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-name-input]")))[0], 3000, "the detail panel");
    const original = await keyName(driver, 1);
    for (const name of ["Transparent key", "Shft+Rt+Ctrl+D", "WWWWWWWWWWWWWWW", "复制粘贴键"]) {
      await typeInto(input, name, Key.ENTER);
      await waitFor(async () => (await keyName(driver, 1)) === name, 5000, `the name ${name} on the key`);
      for (const zoom of ["25%", "100%", "200%", "Fit"]) {
        await zoomTo(zoom);
        const fit = await js(driver, measure);
        assert.deepEqual(fit, { inside: true, overflow: false, words: fit.words.map(() => 1) }, `${name} at ${zoom}`);
      }
    }
    await typeInto(input, original, Key.ENTER);
    await waitFor(async () => (await keyName(driver, 1)) === original, 5000, "the name back");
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
    const table = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-table]")))[0], 3000, "the key table");
    // The table opens below the fold at this size: the shot is scrolled to it, as a user scrolls.
    await js(driver, "arguments[0].scrollIntoView({ block: 'nearest' })", table);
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

  test("at 1024 x 640 with a key selected and the rail open the keys keep their size and the rest scrolls as one", async () => {
    await driver.manage().window().setRect({ width: 1024, height: 640 });
    await waitFor(() => js(driver, "return window.innerWidth === 1024 && window.innerHeight <= 640"), 10000, "the window at 1024 x 640");
    await click(driver, '[data-testid=key][data-position="9"]');
    if ((await driver.findElements(By.css("[data-testid=preset-rail-expand]"))).length > 0) await click(driver, "[data-testid=preset-rail-expand]");
    await waitFor(async () => (await driver.findElements(By.css("[data-testid=preset-list]")))[0], 10000, "the rail open");
    await click(driver, "[data-testid=key-binding] [data-testid=key-value-slot]");
    const search = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-table] input[type=search]")))[0], 3000, "the key table");
    await js(driver, "arguments[0].scrollIntoView({ block: 'nearest' })", search);
    const seen = await js(driver, `
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const keys = [...document.querySelectorAll('[data-testid=key]')].map((k) => k.getBoundingClientRect());
      const field = box('[data-testid=key-table] input[type=search]');
      const rail = box('[data-testid=preset-rail-column]');
      const column = document.querySelector('[data-testid=editor-column]');
      return {
        keyArea: box('[data-testid=key-area]').height / window.innerHeight,
        smallestKey: Math.min(...keys.map((k) => Math.min(k.width, k.height))),
        // The field is whole on screen and nothing of the rail lies over it.
        field: field.top >= column.getBoundingClientRect().top && field.bottom <= column.getBoundingClientRect().bottom && (rail.top >= field.bottom || rail.bottom <= field.top),
        // The column scrolls as a whole; the detail panel has no scroll of its own.
        wholeScroll: column.scrollHeight > column.clientHeight && getComputedStyle(column).overflowY === 'auto',
        detailScroll: getComputedStyle(document.querySelector('[data-testid=key-detail]').parentElement).overflowY,
      };`);
    assert.ok(seen.keyArea >= 0.38, `the key area takes ${seen.keyArea} of the window`);
    assert.ok(seen.smallestKey >= 42, `the smallest key is ${seen.smallestKey} px`);
    assert.deepEqual([seen.field, seen.wholeScroll, seen.detailScroll], [true, true, "visible"]);
    // The rail follows the detail panel in the one scrolling column: the shot is scrolled down until the
    // rail starts halfway, below the end of the key table.
    await js(driver, `const column = document.querySelector('[data-testid=editor-column]');
      const rail = document.querySelector('[data-testid=preset-rail-column]');
      column.scrollTop += rail.getBoundingClientRect().top - column.getBoundingClientRect().top - column.clientHeight / 2;`);
    await screenshot(driver, "keymap-editor-rail-zh-light-1024x640.png");
    await driver.findElement(By.css("[data-testid=key-table] input[type=search]")).sendKeys(Key.ESCAPE);

    // A toast stands above the top row of keys, never over it.
    await typeInto(await driver.findElement(By.css("[data-testid=key-name-input]")), "保存键", Key.ENTER);
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=unsaved-dot]')"), 5000, "the unsaved dot");
    await js(driver, "document.querySelector('[data-testid=editor-column]').scrollTop = 0");
    await click(driver, "[data-testid=save]");
    const toast = await waitFor(() => js(driver, "return document.querySelector('[data-testid=toast-stack] > *')?.getBoundingClientRect().bottom ?? null"), 5000, "the saved toast");
    const topRow = await js(driver, "return Math.min(...[...document.querySelectorAll('[data-testid=key]')].map((k) => k.getBoundingClientRect().top))");
    assert.ok(toast <= topRow, `the toast ends at ${toast}, the keys start at ${topRow}`);
    await screenshot(driver, "keymap-editor-toast-zh-light-1024x640.png");
  });
});
