// The keymap editor in the real application against the keypad simulator: drawing, key edits with
// undo, redo, save and discard, layer management, the knob and its sensitivity.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, screenshot, waitFor } from "./harness.mjs";
import {
  Key,
  Origin,
  click,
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

describe("the keymap editor on a 12-key, 4-layer keypad", () => {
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

  test("draws the simulator's layout without the layer-switch keys", async () => {
    const drawn = await keyNames(driver);
    assert.deepEqual(drawn.map(([p]) => p), [0, 1, 3, 5, 6, 7, 8, 9, 10, 11]);
    assert.equal(await keyName(driver, 9), "复制");
    assert.deepEqual(await layerNames(driver), ["Base", "Codex", "Media", "Claude Code"]);
    assert.equal(await js(driver, "return document.querySelector('[data-position=\"3\"]').className.includes('rounded-full')"), true);
    await screenshot(driver, "keymap-editor-light.png");
  });

  test("a key name edit reaches the keypad, is undone, redone and saved", async () => {
    await click(driver, '[data-testid=key][data-position="1"]');
    const input = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-name-input]")))[0], 3000, "the detail panel");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=key-detail-number]').textContent"), "Key 2");
    await typeInto(input, "Mail", Key.ENTER);
    await waitFor(async () => (await keyName(driver, 1)) === "Mail", 5000, "the new name on the key");
    assert.match(requestsOf(sim, "setLayerKeyName").at(-1), /^setLayerKeyName \{ keyPosition: 1 name: "Mail" \}$/);
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=unsaved-dot]')"), 3000, "the unsaved dot");

    await click(driver, "[data-testid=undo]");
    await waitFor(async () => (await keyName(driver, 1)) === "", 5000, "the name undone");
    assert.match(requestsOf(sim, "setLayerKeyName").at(-1), /^setLayerKeyName \{ keyPosition: 1 \}$/);
    await waitFor(() => enabled(driver, "[data-testid=redo]"), 3000, "redo to be offered");
    await click(driver, "[data-testid=redo]");
    await waitFor(async () => (await keyName(driver, 1)) === "Mail", 5000, "the name redone");

    await click(driver, "[data-testid=save]");
    await waitFor(() => js(driver, "return !document.querySelector('[data-testid=unsaved-dot]')"), 5000, "the dot to go");
    const state = await dump(sim);
    assert.equal(state.unsaved, false);
    assert.equal(state.layers[0].keyNames["1"], "Mail");
  });

  test("a 16-byte key name stays in the field in the error colour and is not sent", async () => {
    const sent = requestsOf(sim, "setLayerKeyName").length;
    const input = await driver.findElement(By.css("[data-testid=key-name-input]"));
    await typeInto(input, "键名键名键x", Key.ENTER);
    assert.equal(await js(driver, "return document.querySelector('[data-testid=key-name-bytes]').textContent"), "16/15 bytes");
    assert.equal(await input.getAttribute("aria-invalid"), "true");
    assert.equal(requestsOf(sim, "setLayerKeyName").length, sent);
  });

  test("names given faster than the keypad answers are undone one at a time", async () => {
    await click(driver, '[data-testid=key][data-position="5"]');
    const input = await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-name-input]")))[0], 3000, "the detail panel");
    const original = await keyName(driver, 5);
    await sim.command("hold");
    for (const name of ["One", "Two", "Three"]) await typeInto(input, name, Key.ENTER);
    await sim.command("release");
    await waitFor(async () => (await keyName(driver, 5)) === "Three", 5000, "the last name on the key");
    for (const expected of ["Two", "One", original]) {
      await waitFor(() => enabled(driver, "[data-testid=undo]"), 5000, "undo to be offered");
      await click(driver, "[data-testid=undo]");
      await waitFor(async () => (await keyName(driver, 5)) === expected, 5000, `the name ${expected} back`);
    }
    assert.deepEqual(requestsOf(sim, "setLayerKeyName").slice(-6), [
      'setLayerKeyName { keyPosition: 5 name: "One" }',
      'setLayerKeyName { keyPosition: 5 name: "Two" }',
      'setLayerKeyName { keyPosition: 5 name: "Three" }',
      'setLayerKeyName { keyPosition: 5 name: "Two" }',
      'setLayerKeyName { keyPosition: 5 name: "One" }',
      original ? `setLayerKeyName { keyPosition: 5 name: "${original}" }` : "setLayerKeyName { keyPosition: 5 }",
    ]);
  });

  test("discard returns to the saved keymap", async () => {
    await click(driver, '[data-testid=key][data-position="0"]');
    const input = await driver.findElement(By.css("[data-testid=key-name-input]"));
    await typeInto(input, "Gone", Key.ENTER);
    await waitFor(async () => (await keyName(driver, 0)) === "Gone", 5000, "the unsaved name");
    await waitFor(() => enabled(driver, "[data-testid=discard]"), 3000, "discard to be offered");
    await click(driver, "[data-testid=discard]");
    const question = await waitFor(() => driver.switchTo().alert().catch(() => null), 3000, "the confirmation box");
    await question.accept();
    await waitFor(async () => (await keyName(driver, 0)) === "" && (await keyName(driver, 1)) === "Mail", 5000, "the saved keymap again");
    assert.equal((await dump(sim)).unsaved, false);
  });

  test("adds, moves and removes a layer, and restores it by undo", async () => {
    await click(driver, "[data-testid=layer-add]");
    await waitFor(async () => (await layerNames(driver)).length === 5, 5000, "the new layer");
    assert.equal(await selectedLayer(driver), "4");

    await click(driver, "[data-testid=layer-sort]");
    const ups = await driver.findElements(By.css("[data-testid=layer-move-up]"));
    await ups.at(-1).click();
    await waitFor(async () => (await layerNames(driver))[3] === "3", 5000, "the moved layer");
    assert.equal(requestsOf(sim, "moveLayer").at(-1), "moveLayer { startIndex: 4 destIndex: 3 }");
    assert.equal(await selectedLayer(driver), "3", "the selection follows the moved layer");
    await click(driver, "[data-testid=layer-sort]");

    await click(driver, "[data-testid=layer-remove]");
    await waitFor(async () => (await layerNames(driver)).length === 4, 5000, "the layer removed");
    const removedId = (await dump(sim)).layers.length;
    assert.equal(removedId, 4);
    await click(driver, "[data-testid=undo]");
    await waitFor(async () => (await layerNames(driver)).length === 5, 5000, "the layer restored");
    assert.match(requestsOf(sim, "restoreLayer").at(-1), /restoreLayer \{ layerId: 3 atIndex: 3 \}/);
    assert.equal(await selectedLayer(driver), "3");
  });

  test("a layer dragged above the main layer lands at index 1, and undo puts it back", async () => {
    // Layers without a name show their index, so the order is read by layer id.
    const ids = () => js(driver, "return [...document.querySelectorAll('[data-testid=layer-row]')].map((row) => row.dataset.layerId)");
    const before = await ids();
    const gliding = "return [...document.querySelectorAll('[data-testid=layer-row]')].some((row) => row.getAnimations().length > 0)";
    // Rename and share stand on every row but the main one, not only under the pointer or on the selection.
    const shown = await js(driver, `return [...document.querySelectorAll('[data-testid=layer-row]')].slice(1).map((row) =>
      ['layer-rename', 'layer-share'].map((id) => {
        const button = row.querySelector('[data-testid=' + id + ']');
        let opacity = 1;
        for (let node = button; node && node !== row; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
        const box = button?.getBoundingClientRect();
        return box && box.width > 0 && box.height > 0 ? opacity : 0;
      }))`);
    assert.deepEqual(shown, shown.map(() => [1, 1]));
    await click(driver, "[data-testid=layer-sort]");
    await waitFor(() => js(driver, "return document.querySelector('[data-testid=layer-sort]').getAttribute('aria-pressed') === 'true'"), 5000, "the sort mode");
    // The press goes where the row stands when it is measured: the rows must have ended the glide that
    // the undo before started, or a busy machine presses the row that slid under that point.
    await waitFor(async () => !(await js(driver, gliding)), 5000, "the rows at rest before the drag");
    const rows = await driver.findElements(By.css("[data-testid=layer-row]"));
    const last = rows.length - 1;
    const name = await rows[last].findElement(By.css("[data-testid=layer-name]"));
    await driver
      .actions()
      .move({ origin: name })
      .press()
      .move({ origin: Origin.POINTER, y: -20, duration: 100 })
      .move({ origin: rows[0], y: -30, duration: 200 })
      .perform();
    // Held above the main layer: the row lifted, the others stepped down to open the gap at index 1.
    const shifted = "return [...document.querySelectorAll('[data-testid=layer-row]')].map((row) => row.style.transform)";
    const gap = (transforms) => transforms.slice(1, last).every((t) => /^translateY\([1-9][\d.]*px\)$/.test(t)) && transforms[last].includes("scale");
    await waitFor(async () => gap(await js(driver, shifted)), 5000, "the gap at index 1");
    // The held row passes over the others on a ground of its own: nothing beneath reads through it.
    const held = await js(driver, `const style = getComputedStyle(document.querySelectorAll('[data-testid=layer-row]')[${last}]);
      return [style.opacity, style.backgroundColor];`);
    assert.equal(held[0], "1");
    assert.match(held[1], /^rgb\(\d+, \d+, \d+\)$/, "an opaque ground");
    // A held drag leaves the options menu out of reach: the drag is shot in the theme it began in.
    await screenshot(driver, "layer-drag-light.png");
    await driver.actions().release().perform();
    const moved = [before[0], before[last], ...before.slice(1, last)];
    await waitFor(async () => JSON.stringify(await ids()) === JSON.stringify(moved), 10000, "the dropped layer at index 1");
    assert.equal(requestsOf(sim, "moveLayer").at(-1), `moveLayer { startIndex: ${last} destIndex: 1 }`);
    await waitFor(async () => !(await js(driver, gliding)), 5000, "the glide to end");
    const rest = "return [...document.querySelectorAll('[data-testid=layer-row]')].map((row) => row.style.transform + row.style.opacity)";
    assert.deepEqual(await js(driver, rest), moved.map(() => ""));
    await click(driver, "[data-testid=layer-sort]");
    await click(driver, "[data-testid=undo]");
    await waitFor(async () => JSON.stringify(await ids()) === JSON.stringify(before), 10000, "the order undone");
  });

  test("an added layer stands with its undo when the keymap read after it fails", async () => {
    const before = await layerNames(driver);
    await sim.command("fail-keymap-reads 1");
    await click(driver, "[data-testid=layer-add]");
    await waitFor(async () => (await layerNames(driver)).length === before.length + 1, 15000, "the new layer, read again");
    assert.equal((await dump(sim)).layers.length, before.length + 1);
    await click(driver, "[data-testid=undo]");
    await waitFor(async () => (await layerNames(driver)).length === before.length, 10000, "the layer removed by undo");
    assert.equal((await dump(sim)).layers.length, before.length);
  });

  test("a layer name past its byte limit cannot be saved; one within it is sent", async () => {
    const renames = await driver.findElements(By.css("[data-testid=layer-row] [data-testid=layer-rename]"));
    await renames[0].click();
    const field = await waitFor(async () => (await driver.findElements(By.css("dialog[open] [data-testid=layer-name-input]")))[0], 3000, "the rename dialog");
    await typeInto(field, "一二三四五六七");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=layer-name-bytes]').textContent"), "21/20 bytes");
    assert.equal(await enabled(driver, "[data-testid=layer-name-save]"), false);
    await field.sendKeys(Key.BACK_SPACE, "x", Key.ENTER);
    await waitFor(async () => (await layerNames(driver))[1] === "一二三四五六x", 5000, "the new layer name");
    assert.match(requestsOf(sim, "setLayerProps").at(-1), /layerId: 1 name: ".*" deviceIcon: 3/);
    // The modal keeps the page inert until its closing animation ends.
    await waitFor(async () => !(await js(driver, "return document.querySelector('dialog[open]') !== null")), 5000, "the rename dialog closed");
  });

  test("a knob rotation and a sensitivity change reach the simulator", async () => {
    await driver.findElements(By.css("[data-testid=layer-row]")).then((rows) => rows[0].click());
    await click(driver, '[data-testid=key][data-position="3"]');
    await waitFor(async () => (await driver.findElements(By.css("[data-testid=knob-section]")))[0], 3000, "the knob section");
    await click(driver, "[data-testid=knob-action-0]");
    const volume = await waitFor(async () => {
      for (const option of await driver.findElements(By.css("[role=option]"))) if ((await option.getText()) === "Volume") return option;
      return null;
    }, 3000, "the volume action");
    await volume.click();
    await waitFor(() => requestsOf(sim, "setLayerSensorBinding").length > 0, 5000, "the sensor binding");
    assert.match(requestsOf(sim, "setLayerSensorBinding").at(-1), /^setLayerSensorBinding \{ binding \{ behaviorId: 12 param1: 786665 param2: 786666 \} \}$/);

    const slider = await driver.findElement(By.css("[data-testid=knob-sensitivity-slider]"));
    assert.equal(await slider.getAttribute("value"), "3");
    await slider.sendKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    // How many writes the four steps make depends on how fast they come (the debounce has its own tests).
    await waitFor(() => requestsOf(sim, "setKnobSensitivity").at(-1) === "setKnobSensitivity { sensitivity: 7 }", 5000, "the sensitivity write");
    assert.equal((await dump(sim)).sensitivities["0"], 7);
  });
});
