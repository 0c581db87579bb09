// The preset rail in the real application against the keypad simulator: a built-in preset applied as a
// verified, saved layer and undone, a share code refused and one asking for confirmation.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { By, screenshot, waitFor } from "./harness.mjs";
import { chooseTheme } from "./headerPage.mjs";
import { openEditor } from "./keymapEditorPage.mjs";

const js = (driver, script, ...args) => driver.executeScript(script, ...args);
const layerNames = (driver) => js(driver, "return [...document.querySelectorAll('[data-testid=layer-name]')].map((n) => n.textContent)");
const card = (name) => `[data-testid=preset-card][data-preset-id="${name}"]`;
const click = async (driver, selector) => (await driver.findElement(By.css(selector))).click();
// The theme as a user chooses it, from the options menu.
const theme = (driver, value) => chooseTheme(driver, value);
/** A share code binding the bootloader, made here the way any program would make one. */
const bootloaderCode =
  "LVL1-" + Buffer.from(JSON.stringify({ s: 1, n: "Rescue", k: [[0, "bootloader", 0, 0], [1, "kp", 458756, 0, "A"]] })).toString("base64url");

async function railShown(driver) {
  // Outside any network the remote list fails and the built-in one stays.
  await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=preset-offline]')"), 30000, "the rail's offline line");
}

/** Puts a long text in at once, as a paste would: typing it key by key crawls on a loaded machine. */
async function pasteInto(driver, selector, text) {
  await js(
    driver,
    `const field = document.querySelector(arguments[0]);
    const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), "value").set;
    setter.call(field, arguments[1]);
    field.dispatchEvent(new Event("input", { bubbles: true }));`,
    selector,
    text,
  );
}

/** Counts the hand-off pills put on the page and taken off it again, from now on. */
async function watchHandOffs(driver) {
  await js(
    driver,
    `const watching = !!window.__handOffs;
    window.__handOffs = { names: [], ended: 0 };
    if (!watching) new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) if (node.dataset?.testid === "preset-hand-off") window.__handOffs.names.push(node.textContent);
        for (const node of record.removedNodes) if (node.dataset?.testid === "preset-hand-off") window.__handOffs.ended += 1;
      }
    }).observe(document.body, { childList: true });`,
  );
}

/** Waits for the hand-off to have flown and gone: other motion on the page (a toast's) is not the hand-off's. */
async function handOffEnded(driver) {
  try {
    await waitFor(() => js(driver, "return window.__handOffs.ended > 0"), 10000, "the hand-off to end");
  } catch (error) {
    const running = await js(driver, "return document.getAnimations().map((a) => `${a.constructor.name} on ${a.effect?.target?.dataset?.testid ?? a.effect?.target?.tagName}`)");
    throw new Error(`${error.message} (running: ${running.join(", ") || "none"})`);
  }
}

async function typeInto(driver, selector, text) {
  const field = await driver.findElement(By.css(selector));
  await field.clear();
  await field.sendKeys(text);
}

describe("layer presets in English", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    // The agent presets toggle layer 11: a keypad with twelve layers has one of that id.
    ({ sim, app, driver } = await openEditor(["--layers", "12"]));
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
    await railShown(driver);
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("the rail lists the ten built-in presets beside the keymap", async () => {
    const names = await js(driver, "return [...document.querySelectorAll('[data-testid=preset-name]')].map((n) => n.textContent)");
    assert.deepEqual(names, ["Codex", "Work Buddy", "网易云", "阅读", "相机", "抖音", "ChatGPT", "bilibili", "PPT", "网易云"]);
    const beside = "return document.querySelector('[data-testid=preset-rail-column]').getBoundingClientRect().left >= document.querySelector('[data-testid=key-area]').getBoundingClientRect().right";
    assert.equal(await js(driver, beside), true);
    await screenshot(driver, "preset-rail-en-light-fullhd.png");
  });

  test("at 1280 px the rail's filters read in full and its cards keep clear of its scroll bar", async () => {
    await driver.manage().window().setRect({ width: 1280, height: 720 });
    await waitFor(() => js(driver, "return window.innerWidth === 1280"), 30000, "the window at 1280 px");
    // The drawing is fitted again to its area once the area has its new size.
    const fitted = `const drawing = document.querySelector('[data-testid=physical-layout]').getBoundingClientRect();
      const area = document.querySelector('[data-testid=key-area]').getBoundingClientRect();
      return drawing.top >= area.top && drawing.bottom <= area.bottom && drawing.left >= area.left && drawing.right <= area.right;`;
    await waitFor(() => js(driver, fitted), 30000, "the drawing fitted to its area");
    const fit = await js(driver, `
      const filters = [...document.querySelectorAll('[data-testid=preset-rail-column] [role=group] button')];
      const list = document.querySelector('[data-testid=preset-list]');
      const scroller = [list, list.closest('[data-testid=preset-rail-column]')].find((el) => el.scrollHeight > el.clientHeight) ?? list;
      const box = scroller.getBoundingClientRect();
      // The scroll bar's side: what the box has past its content, or the width an overlay bar takes.
      const inner = box.left + scroller.clientLeft + scroller.clientWidth - (scroller.offsetWidth - scroller.clientWidth > 2 ? 0 : 8);
      return {
        filters: filters.length === 3 && filters.every((b) => b.scrollWidth <= b.clientWidth),
        cards: [...document.querySelectorAll('[data-testid=preset-card]')].every((c) => c.getBoundingClientRect().right <= inner),
        rail: document.querySelector('[data-testid=preset-rail-column]').scrollWidth <= document.querySelector('[data-testid=preset-rail-column]').clientWidth,
      };`);
    assert.deepEqual(fit, { filters: true, cards: true, rail: true });
    await screenshot(driver, "preset-rail-en-light-1280x720.png");
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
    await waitFor(() => js(driver, "return window.innerWidth === 1920"), 30000, "the window at full HD");
  });

  test("a built-in preset becomes a verified, saved layer, and undo removes it", async () => {
    const before = await layerNames(driver);
    await watchHandOffs(driver);
    await click(driver, `${card("harness-workbuddy")} [data-testid=preset-card-head]`);
    await click(driver, `${card("harness-workbuddy")} [data-testid=preset-add]`);
    await waitFor(
      () => js(driver, `return document.querySelector('${card("harness-workbuddy")} [data-testid=preset-result]')?.textContent`),
      20000,
      "the apply's result",
    );
    assert.equal(await js(driver, `return document.querySelector('${card("harness-workbuddy")} [data-testid=preset-result]').textContent`), "Layer added · WorkBuddy");
    await waitFor(async () => (await layerNames(driver)).length === before.length + 1, 5000, "the new layer in the list");
    const state = await sim.dump();
    assert.equal(state.unsaved, false);
    const layer = state.layers.at(-1);
    assert.equal(layer.name, "WorkBuddy");
    assert.equal(layer.deviceIcon, 1);
    assert.deepEqual(layer.keyNames, { 0: "语音", 1: "删除", 3: "发送", 5: "换行", 6: "监控" });
    await handOffEnded(driver);
    await screenshot(driver, "preset-card-en-light-fullhd.png");
    await theme(driver, "dark");
    await screenshot(driver, "preset-card-en-dark-fullhd.png");
    await theme(driver, "light");

    await waitFor(() => js(driver, "return !document.querySelector('[data-testid=undo]')?.disabled"), 5000, "undo to be offered");
    await click(driver, "[data-testid=undo]");
    await waitFor(async () => (await layerNames(driver)).length === before.length, 10000, "the layer removed again");
    assert.equal((await sim.dump()).layers.length, before.length);
  });

  test("discard and retry applies the preset once, with its result and the hand-off", async () => {
    // The undo before left the keypad with an unsaved removal, so the apply is refused as unsaved first.
    await watchHandOffs(driver);
    const result = `${card("harness-workbuddy")} [data-testid=preset-result]`;
    // The discard brings back the saved layers, the earlier apply's among them; the retry adds one to those.
    const saved = (await sim.dump()).savedLayerIds.length;
    const adds = () => sim.requests.filter((request) => /keymap\.addLayer/.test(request)).length;
    const addsBefore = adds();
    await click(driver, `${card("harness-workbuddy")} [data-testid=preset-add]`);
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=preset-discard-retry]')"), 20000, "the unsaved result");
    assert.equal(adds(), addsBefore);

    await click(driver, "[data-testid=preset-discard-retry]");
    const question = await waitFor(() => driver.switchTo().alert().catch(() => null), 5000, "the confirmation box");
    await question.accept();
    await waitFor(() => js(driver, `return document.querySelector('${result}')?.textContent === "Layer added · WorkBuddy"`), 30000, "the retry's result");
    await handOffEnded(driver);
    assert.deepEqual(await js(driver, "return window.__handOffs.names"), ["WorkBuddy"]);
    await waitFor(async () => (await layerNames(driver)).length === saved + 1, 5000, "the new layer in the list");
    assert.equal((await layerNames(driver)).at(-1), "WorkBuddy");
    assert.equal(adds(), addsBefore + 1);
    const state = await sim.dump();
    assert.equal(state.layers.length, saved + 1);
    assert.equal(state.unsaved, false);
  });

  test("a preset binding the bootloader asks first and writes nothing when refused", async () => {
    const sent = sim.requests.length;
    await click(driver, "[data-testid=preset-import-toggle]");
    await pasteInto(driver, "[data-testid=preset-import-text]", bootloaderCode);
    await click(driver, "[data-testid=preset-import-action]");
    const rescue = "[data-testid=preset-card]:has([data-testid=preset-risky])";
    await waitFor(() => js(driver, `return !!document.querySelector('${rescue}')`), 5000, "the imported card with its warning");
    await click(driver, `${rescue} [data-testid=preset-add]`);
    await waitFor(() => js(driver, "return !!document.querySelector('[data-testid=preset-risky-cancel]')"), 3000, "the confirmation");
    await click(driver, "[data-testid=preset-risky-cancel]");
    assert.equal(await js(driver, `return document.querySelector('${rescue} [data-testid=preset-result]')`), null);
    assert.deepEqual(sim.requests.slice(sent).filter((request) => /addLayer|setLayer|saveChanges/.test(request)), []);
  });

  test("the import box tells a code it cannot read, also at 1024 × 640 in the dark", async () => {
    await driver.manage().window().setRect({ width: 1024, height: 640 });
    await typeInto(driver, "[data-testid=preset-import-text]", "LVL1-this is not a code");
    await click(driver, "[data-testid=preset-import-action]");
    await waitFor(() => js(driver, "return document.querySelector('[data-testid=preset-import-error]')?.textContent"), 3000, "the error line");
    assert.equal(await js(driver, "return document.querySelector('[data-testid=preset-import-error]').textContent"), "This isn't a valid layer share code.");
    await js(driver, "document.querySelector('[data-testid=preset-import-box]').scrollIntoView({ block: 'center' })");
    await theme(driver, "dark");
    await screenshot(driver, "preset-import-error-en-dark-1024.png");
    await theme(driver, "light");
  });
});

describe("layer presets in Chinese", () => {
  let sim;
  let app;
  let driver;

  before(async () => {
    ({ sim, app, driver } = await openEditor([], { language: "zh" }));
    await driver.manage().window().setRect({ width: 1920, height: 1080 });
    await railShown(driver);
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("the rail, a preview card and the import box with an error, light and dark", async () => {
    await click(driver, `${card("music")} [data-testid=preset-card-head]`);
    await click(driver, `${card("music")} [data-testid=preset-add]`);
    await waitFor(() => js(driver, `return document.querySelector('${card("music")} [data-testid=preset-result]')?.textContent`), 20000, "the apply's result");
    // The simulator lacks the mouse behaviour this preset needs.
    assert.match(await js(driver, `return document.querySelector('${card("music")} [data-testid=preset-result]').textContent`), /^当前固件缺少此预设所需的行为: 鼠标按键/);
    await click(driver, "[data-testid=preset-import-toggle]");
    await typeInto(driver, "[data-testid=preset-import-text]", "LVL2-abc");
    await click(driver, "[data-testid=preset-import-action]");
    await waitFor(() => js(driver, "return document.querySelector('[data-testid=preset-import-error]')?.textContent === '这不是有效的层分享码。'"), 3000, "the error line");
    await screenshot(driver, "preset-rail-zh-light-fullhd.png");
    await theme(driver, "dark");
    await screenshot(driver, "preset-rail-zh-dark-fullhd.png");
    await theme(driver, "light");
  });
});
