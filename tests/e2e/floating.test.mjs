// The capsule and its detail window as the X server and the window manager see them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { startApp, invoke, invokeText, waitFor } from "./harness.mjs";
import { geometry, run, switchToPage, windowId, wmState } from "./x11-windows.mjs";

/** Counts presses that reach the page of the current WebDriver window. */
async function countPresses(driver) {
  await driver.executeScript(
    "window.__presses = 0; window.addEventListener('pointerdown', () => { window.__presses += 1; }, true);",
  );
}
const presses = (driver) => driver.executeScript("return window.__presses");

function clickAt(x, y) {
  run("xdotool", ["mousemove", String(x), String(y)]);
  run("xdotool", ["click", "1"]);
}

const CAPSULE = "Lumivorne";
const DETAIL = "Lumivorne task details";

test.describe("without a compositor", () => {
  let app;
  let mainHandle;
  before(async () => {
    app = await startApp();
    mainHandle = await app.driver.getWindowHandle();
  });
  after(async () => app && (await app.stop()));

  test("transparency is not offered", async () => {
    assert.deepEqual(await invoke(app.driver, "floating_transparency_supported"), { ok: true, value: false });
  });

  test("the capsule opens above other windows, off the taskbar, at the top-right of the work area", async () => {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, "floating_toggle", { open: true, config: {} }), { ok: true, value: true });
    const id = await waitFor(() => windowId(app.pid, CAPSULE), 10000, "the capsule window");
    await waitFor(() => {
      const g = geometry(id);
      return g.x === 1920 - 148 && g.y === 24 && g.width === 124 && g.height === 42;
    }, 5000, "the capsule at its first place");
    const state = wmState(id);
    for (const s of ["_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"]) assert.ok(state.includes(s), state.join());
    assert.equal(geometry(id).depth, 24, "no compositor, no RGBA visual");
    assert.deepEqual(await invoke(driver, "floating_is_open"), { ok: true, value: true });
  });

  test("frames, sizes and moves land where the commands put them", async () => {
    const { driver } = app;
    const id = windowId(app.pid, CAPSULE);
    assert.deepEqual(await invoke(driver, "floating_apply_frame", { frame: { x: 300.4, y: 200.5, width: 116.2, height: 60 } }), {
      ok: true,
      value: null,
    });
    await waitFor(() => {
      const g = geometry(id);
      return g.x === 300 && g.y === 201 && g.width === 117 && g.height === 60;
    }, 5000, "the applied frame");
    const env = await invoke(driver, "floating_get_environment");
    assert.equal(env.ok, true, JSON.stringify(env));
    assert.deepEqual(env.value.window, { x: 300, y: 201, width: 117, height: 60 });
    assert.deepEqual(env.value.monitors, [{ area: { x: 0, y: 0, width: 1920, height: 1080 }, scale: 1 }]);
    assert.equal(env.value.scale, 1);
    const text = (await invokeText(driver, "floating_get_environment")).text;
    const keys = [...text.matchAll(/"(\w+)":/g)].map((m) => m[1]);
    // Member order is part of the answer, so it is read from the text as sent.
    assert.deepEqual(keys, ["cursor", "x", "y", "monitors", "area", "x", "y", "width", "height", "scale",
      "placement", "window", "x", "y", "width", "height", "scale"], text);

    assert.deepEqual(await invoke(driver, "floating_set_size", { width: 10, height: 500 }), { ok: true, value: null });
    await waitFor(() => {
      const g = geometry(id);
      return g.width === 42 && g.height === 138;
    }, 5000, "the limited size");
    assert.deepEqual(await invoke(driver, "floating_move", { x: 5e9, y: -7e9 }), { ok: true, value: null });
    await waitFor(() => {
      const g = geometry(id);
      return g.x + g.width > 1900 && g.y <= 0;
    }, 5000, "a far move held within what X11 can place");
    assert.deepEqual(await invoke(driver, "floating_move", { x: 640, y: 360 }), { ok: true, value: null });
    await waitFor(() => {
      const g = geometry(id);
      return g.x === 640 && g.y === 360;
    }, 5000, "the logical move");
    assert.deepEqual(await invoke(driver, "floating_get_position"), { ok: true, value: [640, 360] });
  });

  test("clicks reach the capsule, and pass through it with click-through on", async () => {
    const { driver } = app;
    const id = windowId(app.pid, CAPSULE);
    const main = geometry(windowId(app.pid, "Lumivorne Studio"));
    const x = main.x + Math.floor(main.width / 2);
    const y = main.y + Math.floor(main.height / 2);
    assert.deepEqual(await invoke(driver, "floating_apply_frame", { frame: { x: x - 50, y: y - 20, width: 100, height: 40 } }), {
      ok: true,
      value: null,
    });
    await waitFor(() => geometry(id).x === x - 50 && geometry(id).y === y - 20, 5000, "the capsule over the main window");

    await countPresses(driver);
    await switchToPage(driver, "floating");
    await countPresses(driver);
    clickAt(x, y);
    await waitFor(async () => (await presses(driver)) === 1, 5000, "the press on the capsule");
    await driver.switchTo().window(mainHandle);
    assert.equal(await presses(driver), 0, "the main window saw nothing");

    const set = await invoke(driver, "floating_set_config", { config: { clickThrough: true } });
    assert.equal(set.value.clickThrough, true);
    // The command hands the window change to the main thread without waiting; a synchronous command runs
    // there after it, so once it answers the capsule no longer takes pointer input.
    await invoke(driver, "floating_get_environment");
    clickAt(x, y);
    await waitFor(async () => (await presses(driver)) === 1, 5000, "the press passing through to the main window");
    await switchToPage(driver, "floating");
    assert.equal(await presses(driver), 1, "the capsule saw no second press");
    await driver.switchTo().window(mainHandle);
    await invoke(driver, "floating_set_config", { config: { clickThrough: false } });
    await invoke(driver, "floating_get_environment");
  });

  test("the detail window shows once its page acknowledged the request, and allows only event commands", async () => {
    const { driver } = app;
    // The press on the capsule above opened its own card (an offline slot); Escape withdraws it first, so
    // the capsule page and this test never send requests at the same time.
    await switchToPage(driver, "floating");
    await driver.executeScript("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))");
    await waitFor(async () => (await invoke(driver, "floating_get_detail")).value === null, 60000, "the capsule's card withdrawn");
    await driver.switchTo().window(mainHandle);
    const model = { slot: 0, harness: "Codex", state: 1, showTokens: true, monitorError: false };
    const view = { rect: { x: 6, y: 6, width: 264, height: 188 }, visible: true, focusRequested: false, model };
    const detail = { revision: 1, frame: { x: 400, y: 300, width: 276, height: 200 }, view };
    assert.deepEqual(await invoke(driver, "floating_update_detail", { detail }), { ok: true, value: null });
    // A new window starts its own web process, which a loaded machine can hold back for many seconds.
    const id = await waitFor(() => windowId(app.pid, DETAIL), 60000, "the acknowledged detail window");
    await waitFor(() => {
      const g = geometry(id);
      return g.x === 400 && g.y === 300 && g.width === 276 && g.height === 200;
    }, 5000, "the detail frame");
    assert.ok(wmState(id).includes("_NET_WM_STATE_ABOVE"));

    await switchToPage(driver, "floating-detail");
    assert.deepEqual(await invoke(driver, "plugin:event|listen", { event: "floating-detail-update" }), { ok: true, value: null });
    assert.deepEqual(await invoke(driver, "plugin:event|emit", { event: "lv-test", payload: 1 }), { ok: true, value: null });
    for (const name of ["plugin:app|version", "plugin:window|scale_factor", "plugin:clipboard-manager|read_text"])
      assert.deepEqual(await invoke(driver, name), { ok: false, value: `Command ${name} not allowed by ACL` });
    assert.deepEqual(await invoke(driver, "floating_get_detail"), { ok: true, value: detail }, "the program's commands stay open");
    await driver.switchTo().window(mainHandle);

    assert.deepEqual(await invoke(driver, "floating_toggle", { open: false, config: {} }), { ok: true, value: false });
    await waitFor(() => !windowId(app.pid, CAPSULE) && !windowId(app.pid, DETAIL, { visible: false }), 5000, "both windows gone");
    assert.deepEqual(await invoke(driver, "floating_is_open"), { ok: true, value: false });
  });
});

test.describe("with a compositor", () => {
  let app;
  let compositor;
  before(async () => {
    compositor = spawn("xcompmgr", [], { stdio: "ignore" });
    app = await startApp();
    await waitFor(async () => (await invoke(app.driver, "floating_transparency_supported")).value === true, 10000, "the compositor");
  });
  after(async () => {
    if (app) await app.stop();
    compositor?.kill();
  });

  test("transparency is offered and the capsule gets an RGBA visual", async () => {
    const { driver } = app;
    assert.deepEqual(await invoke(driver, "floating_toggle", { open: true, config: { alwaysOnTop: false } }), { ok: true, value: true });
    const id = await waitFor(() => windowId(app.pid, CAPSULE), 10000, "the capsule window");
    assert.equal(geometry(id).depth, 32);
    await waitFor(() => !wmState(id).includes("_NET_WM_STATE_ABOVE"), 5000, "always-on-top off as configured");
    assert.ok(wmState(id).includes("_NET_WM_STATE_SKIP_TASKBAR"));
  });
});
