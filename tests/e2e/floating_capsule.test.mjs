// The capsule page and its task card in the real application against the stand-in monitor: the slots
// mirror the monitor's live data, a click reaches the monitor's command file, an empty slot shows its card
// on hover, a drag docks the capsule and the placement outlives a restart, and the card opens beside the capsule.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, freshHome, invoke, startApp, waitFor } from "./harness.mjs";
import { chooseLanguage, chooseTheme, closeDialog } from "./headerPage.mjs";
import { spawn } from "node:child_process";
import { MONITOR_ENV, SLOW, js, monitorFolder, seedMonitorFiles, stopStandIn } from "./monitor-fixture.mjs";
import { colourAt, geometry, run, screenShot, switchToPage, windowId, windowPixels } from "./x11-windows.mjs";

const CAPSULE = "Lumivorne";
const DETAIL = "Lumivorne task details";
const DEFAULTS = { alwaysOnTop: true, clickThrough: false, showTokens: true, showStates: true, collapsed: false, x: null, y: null };

const commandFile = (home) => join(monitorFolder(home), "ble_commands.txt");
const readCommands = (home) => {
  try {
    return readFileSync(commandFile(home), "utf8");
  } catch {
    return "";
  }
};
const readPlacement = (home) => {
  try {
    return JSON.parse(readFileSync(join(home, ".config", "com.lumivorne.studio", "floating.json"), "utf8")).placement;
  } catch {
    return undefined;
  }
};

/**
 * Starts the application, chooses the language and theme in the main window as a user does (past the
 * connect dialog), starts the monitor and opens the capsule.
 */
async function openCapsule(home, { language, theme }) {
  const app = await startApp({ home, env: MONITOR_ENV });
  const { driver } = app;
  const main = await driver.getWindowHandle();
  await waitFor(() => js(driver, "return !!document.querySelector('dialog[open]')"), SLOW, "the connect dialog");
  await closeDialog(driver);
  await chooseLanguage(driver, language);
  await chooseTheme(driver, theme);
  const started = await invoke(driver, "monitor_start");
  assert.equal(started.ok, true, JSON.stringify(started));
  assert.deepEqual(await invoke(driver, "floating_toggle", { open: true, config: DEFAULTS }), { ok: true, value: true });
  const capsule = await waitFor(() => windowId(app.pid, CAPSULE), SLOW, "the capsule window");
  await switchToPage(driver, "floating");
  return { app, driver, main, capsule };
}

/** The capsule window's frame around an upright body at `placement`, with its 4-pixel shadow margin (scale 1). */
function uprightFrame({ x, y }) {
  const left = Math.floor(x - 4);
  const top = Math.floor(y - 4);
  return [left, top, Math.ceil(x + 100 / 3 + 4) - left, Math.ceil(y + 116 + 4) - top];
}
const frameOf = (id) => {
  const g = geometry(id);
  return [g.x, g.y, g.width, g.height];
};

const slotStates = (driver) => js(driver, "return [...document.querySelectorAll('.floating-slot')].map((s) => s.dataset.state)");

/**
 * The screen point at the centre of an element of the page in the X window `id`: the element scrolled into
 * view first (the card scrolls as a whole), the window read once two looks in a row find it in one place.
 */
async function screenPoint(driver, id, selector) {
  const r = await js(driver, `const el = document.querySelector(${JSON.stringify(selector)});
    el.scrollIntoView({ block: "nearest" });
    const r = el.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];`);
  let seen = "";
  const g = await waitFor(() => {
    const now = geometry(id);
    const same = JSON.stringify(now) === seen;
    seen = JSON.stringify(now);
    return same ? now : false;
  }, SLOW, "the window at rest");
  return [Math.round(g.x + r[0]), Math.round(g.y + r[1])];
}

const pointer = (...args) => run("xdotool", args.map(String));

/**
 * Whether the X window `id` holds the whole of the element at `selector` of the driver's current page: every
 * pixel of a row just inside its top and bottom edges, clear of its rounded corners, has its background
 * colour (within 2 of each channel). A window that keeps only what last changed holds nothing (black) there.
 */
async function drawnWhole(driver, id, selector) {
  const { box, colour } = await js(driver, `const el = document.querySelector(${JSON.stringify(selector)});
    const r = el.getBoundingClientRect();
    return { box: [r.left, r.top, r.right, r.bottom], colour: getComputedStyle(el).backgroundColor };`);
  const [left, top, right, bottom] = box;
  const radius = Math.min((bottom - top) / 2, parseFloat(await js(driver, `return getComputedStyle(document.querySelector(${JSON.stringify(selector)})).borderTopLeftRadius`)));
  const want = colour.match(/\d+/g).map(Number);
  const picture = windowPixels(id);
  for (const y of [top + 1.5, bottom - 2])
    for (let x = Math.ceil(left + radius); x <= Math.floor(right - radius); x++) {
      const seen = colourAt(picture, x, Math.floor(y)).match(/\d+/g).map(Number);
      if (seen.some((v, i) => Math.abs(v - want[i]) > 2)) return false;
    }
  return picture;
}

/** The card in the detail page once it has faded in. */
async function cardShown(driver) {
  await switchToPage(driver, "floating-detail");
  await waitFor(() => js(driver, "const c = document.querySelector('#floating-task-detail'); return c?.dataset.visible === 'true' && getComputedStyle(c).opacity === '1'"), SLOW, "the card faded in");
}

describe("the capsule against the stand-in monitor", { timeout: 600000 }, () => {
  const home = freshHome();
  let app;
  let driver;
  let capsule;

  let compositor;

  // With a compositing manager the windows are transparent, as the screenshots show.
  before(async () => {
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    seedMonitorFiles(home);
    ({ app, driver, capsule } = await openCapsule(home, { language: "en", theme: "light" }));
  });
  after(async () => {
    await app?.stop();
    await stopStandIn(home);
    compositor?.kill();
  });

  test("shows four slots from the monitor's live data and stores where it opened", async () => {
    await waitFor(async () => (await slotStates(driver)).join() === "4,4,4,4", SLOW, "four empty slots");
    // The stand-in runs a task in each slot the command file names.
    writeFileSync(commandFile(home), "K:1\nK:2\nK:3\nK:4\n");
    await waitFor(async () => (await slotStates(driver)).join() === "1,1,1,1", SLOW, "four running slots");
    assert.deepEqual(
      await js(driver, "return [...document.querySelectorAll('.floating-slot')].map((s) => s.getAttribute('aria-label'))"),
      ["Task 1 · Running", "Task 2 · Running", "Task 3 · Running", "Task 4 · Running"],
    );
    await waitFor(async () => (await invoke(driver, "floating_transparency_supported")).value === true, SLOW, "the compositor");
    assert.equal(await js(driver, "return document.body.className"), "lv-floating");
    // The first layout adopts the place the window opened at and stores it as the placement.
    await waitFor(() => readPlacement(home), SLOW, "the first placement");
    assert.deepEqual(readPlacement(home), { x: 1920 - 148 + 4, y: 24 + 4, edge: null });
    const g = geometry(capsule);
    assert.deepEqual([g.x, g.y, g.width, g.height], [1772, 24, 124, 42]);
  });

  test("the capsule and its card stay drawn whole while the pointer hovers a slot and after it leaves", async () => {
    await switchToPage(driver, "floating");
    const whole = () => drawnWhole(driver, capsule, ".floating-capsule");
    const before = await waitFor(whole, SLOW, "the capsule drawn whole");
    const [x, y] = await screenPoint(driver, capsule, ".floating-slot[data-slot='1']");
    pointer("mousemove", x, y);
    await waitFor(() => js(driver, "return document.querySelector('.floating-slot[data-slot=\"1\"]').matches(':hover')"), SLOW, "the slot hovered");
    await waitFor(whole, SLOW, "the capsule drawn whole with a slot hovered");
    const detail = await waitFor(() => windowId(app.pid, DETAIL), SLOW, "the hovered slot's card shown");
    await cardShown(driver);
    const [bx, by] = await screenPoint(driver, detail, "button[aria-label='Dock to the left edge']");
    pointer("mousemove", bx, by);
    await waitFor(() => js(driver, "return document.querySelector(\"button[aria-label='Dock to the left edge']\").matches(':hover')"), SLOW, "the card's button hovered");
    await waitFor(() => drawnWhole(driver, detail, "#floating-task-detail"), SLOW, "the card drawn whole with a button hovered");

    pointer("mousemove", 960, 700);
    await waitFor(() => !windowId(app.pid, DETAIL), SLOW, "the card gone");
    await switchToPage(driver, "floating");
    // Once the hover's tint is gone the window holds what it held before the hover, pixel for pixel.
    await waitFor(async () => (await whole())?.rgb?.equals(before.rgb), SLOW, "the capsule drawn as before the hover");
  });

  test("a click on a slot reaches the monitor's command file and opens its card below the capsule", async () => {
    const before = readCommands(home);
    const [x, y] = await screenPoint(driver, capsule, ".floating-slot[data-slot='2']");
    pointer("mousemove", x, y);
    pointer("click", 1);
    await waitFor(() => readCommands(home) === before + "K:3\n", SLOW, "K:3 in the command file");
    const detail = await waitFor(() => windowId(app.pid, DETAIL), SLOW, "the detail window shown");
    await cardShown(driver);
    const card = geometry(detail);
    const body = geometry(capsule);
    // The drawn card (inside its 6-pixel margin) starts below the drawn body (inside its 4-pixel margin).
    assert.ok(card.y + 6 >= body.y + body.height - 4, `card ${JSON.stringify(card)} below capsule ${JSON.stringify(body)}`);
    assert.ok(card.x < body.x + body.width && card.x + card.width > body.x, "the card overlaps the capsule's columns");
    assert.ok(card.x + card.width <= 1920 && card.y + card.height <= 1080, "the card inside the screen");
    assert.equal(await js(driver, "return document.querySelector('.floating-detail-head').textContent"), "Codex·Task 3Running");
    // The stand-in's tokens of today for codex, in the reader's grouping.
    assert.equal(await js(driver, "return [...document.querySelectorAll('dd')].at(-1).textContent"), "1,240,000");
    await screenShot(driver, "capsule-free-card-en-light.png");
    await switchToPage(driver, "floating");
    assert.equal(await js(driver, "return document.querySelector('.floating-slot[data-slot=\"2\"]').getAttribute('aria-expanded')"), "true");
  });

  test("an empty slot opens its card on hover, and a drag that starts on one still moves the capsule", async () => {
    const commands = readCommands(home);
    // Off the capsule the card of the click closes; with an empty command file every slot is empty.
    pointer("mousemove", 960, 700);
    await waitFor(() => !windowId(app.pid, DETAIL), SLOW, "the clicked card gone");
    writeFileSync(commandFile(home), "");
    try {
      await hoverAndDragEmptySlots();
    } finally {
      writeFileSync(commandFile(home), commands);
    }
    await waitFor(async () => (await slotStates(driver)).join() === "1,1,1,1", SLOW, "the running slots back");
  });

  async function hoverAndDragEmptySlots() {
    await waitFor(async () => (await slotStates(driver)).join() === "4,4,4,4", SLOW, "four empty slots");

    const [x, y] = await screenPoint(driver, capsule, ".floating-slot[data-slot='1']");
    pointer("mousemove", x, y);
    await waitFor(() => windowId(app.pid, DETAIL), SLOW, "the hovered slot's card shown");
    await cardShown(driver);
    assert.equal(await js(driver, "return document.querySelector('.floating-detail-head').textContent"), "Codex·Task 2None");
    assert.equal(await js(driver, "return document.querySelector('.floating-detail-activity').textContent"), "No task");
    await screenShot(driver, "capsule-empty-slot-card-en-light.png");
    await switchToPage(driver, "floating");
    assert.equal(await js(driver, "return document.querySelector('.floating-slot[data-slot=\"1\"]').getAttribute('aria-disabled')"), "true");

    // Pressed on an empty slot and dragged across the others: the capsule follows and stays free where it is dropped.
    const before = geometry(capsule);
    pointer("mousedown", 1);
    pointer("mousemove", x - 20, y + 100);
    await waitFor(() => js(driver, "return document.querySelector('.floating-capsule').dataset.dragging === 'true'"), SLOW, "the drag begun");
    await waitFor(() => !windowId(app.pid, DETAIL), SLOW, "the card gone as the drag begins");
    pointer("mousemove", x - 600, y + 300);
    pointer("mouseup", 1);
    await waitFor(() => readPlacement(home)?.y > before.y + 200, SLOW, "the dropped placement stored");
    assert.equal(readPlacement(home).edge, null);
    await waitFor(() => geometry(capsule).x < before.x - 400, SLOW, "the capsule where it was dropped");
    assert.equal(readCommands(home), "", "no slot activated");
  }

  test("a drag docks the capsule to the nearest edge and stores the placement", async () => {
    const [x, y] = await screenPoint(driver, capsule, ".floating-slot[data-slot='1']");
    pointer("mousemove", x, y);
    pointer("mousedown", 1);
    pointer("mousemove", x - 40, y + 200);
    await waitFor(() => js(driver, "return document.querySelector('.floating-capsule').dataset.dragging === 'true'"), SLOW, "the drag begun");
    // The card closes as the drag begins.
    await waitFor(() => !windowId(app.pid, DETAIL), SLOW, "the card gone");
    await waitFor(() => geometry(capsule).y > 24, SLOW, "the capsule following the pointer");
    // Moves that arrive while one is pending are dropped; the release reads where the pointer is.
    pointer("mousemove", 30, 500);
    pointer("mouseup", 1);
    await waitFor(() => readPlacement(home)?.edge === "left", SLOW, "the left edge stored");
    const placement = readPlacement(home);
    assert.equal(placement.x, 8);
    const expected = uprightFrame(placement);
    assert.equal(expected[0], 4);
    await waitFor(() => frameOf(capsule).join() === expected.join(), SLOW, `the upright capsule at ${expected}`);
    assert.equal(await js(driver, "return document.querySelector('.floating-capsule').dataset.vertical"), "true");
    // Four slots, none activated by the drag.
    assert.equal(readCommands(home), "K:1\nK:2\nK:3\nK:4\nK:3\n");
    // The release leaves the pointer over the docked capsule, whose hover opens a card: the picture is of
    // the capsule alone.
    pointer("mousemove", 960, 700);
    await waitFor(() => !windowId(app.pid, DETAIL), SLOW, "no card");
    await screenShot(driver, "capsule-docked-en-light.png");
  });

  test("after a restart the capsule opens where it was docked; the card opens beside it and its close button closes both", async () => {
    const expected = uprightFrame(readPlacement(home));
    await app.stop();
    ({ app, driver, capsule } = await openCapsule(home, { language: "zh", theme: "dark" }));
    await waitFor(() => frameOf(capsule).join() === expected.join(), SLOW, `the docked capsule restored at ${expected}`);
    await waitFor(async () => (await slotStates(driver)).join() === "1,1,1,1", SLOW, "four running slots");
    assert.equal(
      await js(driver, "return document.querySelector('.floating-slot').getAttribute('aria-label')"),
      "任务 1 · 运行",
    );
    await screenShot(driver, "capsule-docked-zh-dark.png");

    // The Down arrow opens the card from the keyboard, and the card takes the focus.
    await (await driver.findElement(By.css(".floating-slot[data-slot='0']"))).sendKeys(Key.ARROW_DOWN);
    const detail = await waitFor(() => windowId(app.pid, DETAIL), SLOW, "the detail window shown");
    await cardShown(driver);
    await waitFor(() => js(driver, "return document.activeElement?.getAttribute('aria-label') === '停靠到左侧'"), SLOW, "the first dock button focused");
    const card = geometry(detail);
    const body = geometry(capsule);
    assert.ok(card.x + 6 >= body.x + body.width - 4, `card ${JSON.stringify(card)} right of capsule ${JSON.stringify(body)}`);
    assert.ok(card.y < body.y + body.height && card.y + card.height > body.y, "the card beside the capsule's rows");
    await screenShot(driver, "capsule-docked-card-zh-dark.png");

    const [cx, cy] = await screenPoint(driver, detail, "button[aria-label='关闭悬浮窗']");
    pointer("mousemove", cx, cy);
    pointer("click", 1);
    await waitFor(() => !windowId(app.pid, CAPSULE) && !windowId(app.pid, DETAIL, { visible: false }), SLOW, "both windows closed");
    assert.equal(readPlacement(home)?.edge, "left");
  });
});

describe("the task card with markup and a very long title", { timeout: 300000 }, () => {
  let app;
  after(async () => app?.stop());

  test("keeps the card inside its window, with the monitor's texts as text, and scrolls it as a whole", async () => {
    app = await startApp();
    const { driver } = app;
    await waitFor(() => js(driver, "return !!document.querySelector('dialog[open]')"), SLOW, "the connect dialog");
    await closeDialog(driver);
    await chooseLanguage(driver, "en");
    assert.equal((await invoke(driver, "floating_toggle", { open: true, config: DEFAULTS })).ok, true);
    await waitFor(() => windowId(app.pid, CAPSULE), SLOW, "the capsule window");
    // No monitor runs: the capsule's first live answer is a failed one, every slot offline.
    await switchToPage(driver, "floating");
    await waitFor(async () => (await slotStates(driver)).join() === "3,3,3,3", SLOW, "the slots offline");
    const markup = '<img src=x onerror="document.title=1"><b>bold</b><script>window.__ran=1</script>';
    const title = (markup + "x".repeat(9000)).slice(0, 10000);
    const model = { slot: 2, harness: markup, state: 1, title, activity: markup.repeat(20), project: "p".repeat(2000), showTokens: true, monitorError: false, error: markup };
    const view = { rect: { x: 6, y: 6, width: 264, height: 264 }, visible: true, focusRequested: false, model };
    const detail = { revision: 1, frame: { x: 600, y: 300, width: 276, height: 276 }, view };
    assert.equal((await invoke(driver, "floating_update_detail", { detail })).ok, true);
    await waitFor(() => windowId(app.pid, DETAIL), SLOW, "the detail window shown");
    await cardShown(driver);
    const layout = await js(driver, `
      const card = document.querySelector('#floating-task-detail');
      const r = card.getBoundingClientRect();
      const head = document.querySelector('.floating-detail-head').getBoundingClientRect();
      const box = (selector) => {
        const e = card.querySelector(selector);
        return { height: e.getBoundingClientRect().height, content: e.scrollHeight, line: parseFloat(getComputedStyle(e).lineHeight) };
      };
      return { card: [r.x, r.y, r.width, r.height], headWidth: head.width, page: [innerWidth, innerHeight],
        scrollWidth: card.scrollWidth, clientWidth: card.clientWidth, scrollHeight: card.scrollHeight, clientHeight: card.clientHeight,
        overflow: getComputedStyle(card).overflowY,
        texts: { title: box('.floating-detail-title'), activity: box('.floating-detail-activity'), project: box('dd') },
        elements: card.querySelectorAll('img, b, script').length,
        ran: window.__ran ?? null, documentTitle: document.title };`);
    assert.deepEqual(layout.card, [6, 6, 264, 264]);
    assert.equal(layout.elements, 0);
    assert.equal(layout.ran, null);
    assert.notEqual(layout.documentTitle, "1");
    assert.ok(layout.scrollWidth <= layout.clientWidth, `nothing wider than the card: ${layout.scrollWidth}`);
    assert.ok(layout.headWidth <= 264 - 32);
    // Each text keeps the whole height of its lines, broken inside its words; the card scrolls instead.
    for (const part of ["title", "activity", "project"]) {
      const { height, content, line } = layout.texts[part];
      assert.ok(height >= content - 1, `the ${part} shows all its ${content} px in ${height} px`);
      assert.ok(height >= 10 * line, `the ${part} runs over many lines of ${line} px: ${height} px`);
    }
    assert.equal(layout.overflow, "auto");
    assert.ok(layout.scrollHeight > layout.clientHeight * 5, `the card scrolls: ${layout.scrollHeight} in ${layout.clientHeight}`);
    assert.equal(await js(driver, "return document.querySelector('.floating-detail-title').textContent"), title);
    await screenShot(driver, "capsule-card-long-title-en.png");
    // Scrolled to its end, the card shows its buttons inside it.
    const close = await js(driver, `
      const card = document.querySelector('#floating-task-detail');
      card.scrollTop = card.scrollHeight;
      const r = card.querySelector('button[aria-label="Close floating window"]').getBoundingClientRect();
      return [r.x, r.y, r.width, r.height];`);
    const [cx, cy, cw, ch] = close;
    assert.ok(cx >= 6 && cy >= 6 && cx + cw <= 270 && cy + ch <= 270, `close button at ${close}`);
  });
});
