// Keymap editor figures on a 10-layer, 16-key simulated keypad: connect-to-editor-ready time (the press
// on the device list's row to the first key drawn) and key edit to redraw, beside the bare studio RPC
// round trip measured in the same run through the same application.
import { By, startApp, waitFor } from "../tests/e2e/harness.mjs";
import { mountDeviceFixture } from "../tests/e2e/device-fixture.mjs";
import { chooseRow, openKeypadMenu } from "../tests/e2e/headerPage.mjs";
import { createInterface } from "node:readline";
import { fullOrShort, recordFigure } from "./figures.mjs";
import { startSimulator } from "../tests/fixtures/keypad-sim/launch.mjs";

const CONNECTS = fullOrShort(3, 1);
const EDITS = fullOrShort(20, 2);
const ROUND_TRIPS = fullOrShort(300, 10);

function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  return { median: at(0.5), p90: at(0.9), max: sorted.at(-1) };
}

const line = (name, s) =>
  console.log(name.padEnd(52) + s.median.toFixed(1).padStart(10) + s.p90.toFixed(1).padStart(10) + s.max.toFixed(1).padStart(10));

/** Presses the port's row once it is offered: right after a disconnect the list still shows it as in use. */
async function pressRow(driver, scope, path) {
  await waitFor(async () => {
    try {
      const [row] = await driver.findElements(
        By.css(`${scope} [role=option][aria-label*="${path}"]:not([aria-disabled=true])`),
      );
      if (!row || !(await driver.executeScript("return arguments[0].innerText.trim() !== ''", row))) return false;
      await row.click();
      return true;
    } catch (error) {
      if (error.name !== "StaleElementReferenceError") throw error;
      return false;
    }
  }, 15000, "the simulator in the device list");
}

/** Clicks once the element takes clicks: a closing dialog keeps the page inert until its animation ends. */
async function press(driver, selector) {
  await waitFor(async () => {
    try {
      await (await driver.findElement(By.css(selector))).click();
      return true;
    } catch (error) {
      if (error.name !== "ElementNotInteractableError" && error.name !== "ElementClickInterceptedError") throw error;
      return false;
    }
  }, 10000, selector);
}

/** Lets the keypad go from the header's keypad menu, as a user does. */
async function disconnect(driver) {
  await openKeypadMenu(driver);
  await chooseRow(driver, "disconnect");
}

/**
 * Notes the press on a device row and the first key drawn after it, as wall-clock milliseconds, so they line
 * up with the times the keypad saw its requests.
 */
const WATCH_READY = `
  const now = () => performance.timeOrigin + performance.now();
  window.__lvReady = new Promise((done) => {
    let pressed;
    for (const kind of ["pointerdown", "mousedown", "click"])
      document.addEventListener(kind, (e) => { if (pressed === undefined && e.target.closest("[role=option]")) pressed = now(); }, { capture: true });
    const marks = {};
    const observer = new MutationObserver(() => {
      if (pressed === undefined) return;
      for (const [name, selector] of [["editor", "[data-testid=keymap-loading]"], ["layers", "[data-testid=layer-row]"]])
        if (marks[name] === undefined && document.querySelector(selector)) marks[name] = now();
      if (document.querySelector("[data-testid=key]")) {
        observer.disconnect();
        done({ pressed, ready: now(), ...marks });
      }
    });
    observer.observe(document.body, { subtree: true, childList: true });
  });`;

/** Renames the selected key and waits for the drawing to show the new name; answers the times. */
const EDIT_TO_REDRAW = `
  const [count, position, done] = arguments;
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  const label = () => document.querySelector('[data-testid=key][data-position="' + position + '"] [data-testid=key-label]')?.textContent;
  const now = () => performance.timeOrigin + performance.now();
  const times = [];
  (async () => {
    for (let i = 0; i < count; i++) {
      const name = "k" + i;
      const input = document.querySelector("[data-testid=key-name-input]");
      input.focus();
      setValue.call(input, name);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((r) => requestAnimationFrame(r));
      const started = now();
      input.blur();
      while (label() !== name) await new Promise((r) => requestAnimationFrame(r));
      times.push({ started, drawn: now() });
    }
    done(times);
  })();`;

// The keypad's log of requests, each with the wall-clock time it was seen (read as it comes, so the
// simulator never waits on a full pipe).
const sim = await startSimulator(["--layers", "10", "--keys", "16"]);
const seen = [];
createInterface({ input: sim.process.stderr }).on("line", (text) => {
  const request = /^keypad-sim: request \d+ (\w+\.\w+)/.exec(text);
  if (request) seen.push({ at: performance.timeOrigin + performance.now(), what: request[1] });
});
const seenBetween = (from, to) => seen.filter((r) => r.at >= from && r.at <= to);
const app = await startApp({ args: ["--serial-port", sim.path] });
const { driver } = app;
try {
  await driver.manage().setTimeouts({ script: 120_000 });
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 15000);
  const ready = [];
  for (let i = 0; i < CONNECTS; i++) {
    await waitFor(() => driver.executeScript("return !!document.querySelector('dialog[open] [role=listbox]')"), 10000, "the connect dialog");
    await driver.executeScript(WATCH_READY);
    await pressRow(driver, "dialog[open]", sim.path);
    const { pressed, ready: drawn, editor, layers } = await driver.executeAsyncScript("window.__lvReady.then(arguments[0])");
    // The keypad's log may lag the page by a moment.
    await new Promise((r) => setTimeout(r, 200));
    const requests = seenBetween(pressed, drawn);
    const at = (what) => requests.find((r) => r.what === what)?.at ?? NaN;
    ready.push({
      total: drawn - pressed,
      opened: at("core.getDeviceInfo") - pressed,
      handshake: at("keymap.getKeymap") - at("core.getDeviceInfo"),
      loads: (requests.at(-1)?.at ?? NaN) - at("keymap.getKeymap"),
      drawn: drawn - (requests.at(-1)?.at ?? NaN),
      requests: requests.length,
      order: requests.map((r) => `${r.what} +${(r.at - pressed).toFixed(0)}`).join(", "),
      editor: editor - pressed,
      layers: layers - pressed,
    });
    await waitFor(() => driver.executeScript("return !document.querySelector('dialog[open]')"), 5000, "the dialog to close");
    if (i < CONNECTS - 1) await disconnect(driver);
  }

  await press(driver, '[data-testid=key][data-position="0"]');
  // Drawn a moment after the press: looked for without failing while it is not there yet.
  await waitFor(async () => (await driver.findElements(By.css("[data-testid=key-name-input]")))[0], 5000, "the detail panel");
  const edits = await driver.executeAsyncScript(EDIT_TO_REDRAW, EDITS, 0);
  await new Promise((r) => setTimeout(r, 200));
  const redraws = edits.map(({ started, drawn }) => {
    const sent = seenBetween(started, drawn).find((r) => r.what === "keymap.setLayerKeyName")?.at ?? NaN;
    return { total: drawn - started, sent: sent - started, drawn: drawn - sent };
  });

  await disconnect(driver);
  await mountDeviceFixture(driver);
  await pressRow(driver, "dialog[data-e2e-device]", sim.path);
  await waitFor(async () => (await driver.executeScript("return window.lvDevice.summary()")).connections.length === 1, 5000);
  await driver.executeAsyncScript("window.lvDevice.roundTrips(30).then(arguments[0])");
  const { times: rpc, failure } = await driver.executeAsyncScript(`window.lvDevice.roundTrips(${ROUND_TRIPS}).then(arguments[0])`);
  if (failure) throw new Error(`round trip failed: ${failure}`);

  console.log("keymap editor, 10 layers, 16 keys (ms; targets, medians: editor ready within 400, a key name redrawn within 50)");
  console.log("figure".padEnd(52) + "median".padStart(10) + "p90".padStart(10) + "max".padStart(10));
  const of = (list, key) => stats(list.map((entry) => entry[key]));
  line(`connect to editor ready (${CONNECTS} connects)`, of(ready, "total"));
  line("  press to the keypad's first request", of(ready, "opened"));
  line("  first request to getKeymap (handshake, lock state)", of(ready, "handshake"));
  line(`  getKeymap to the last request before the first key`, of(ready, "loads"));
  line("  last request to the first key drawn", of(ready, "drawn"));
  line("  (press to the editor's loading text)", of(ready, "editor"));
  line("  (press to the layer list drawn)", of(ready, "layers"));
  for (const r of ready) console.log(`  requests before the first key (ms after the press): ${r.order}`);
  line(`key name edit to its redraw (${EDITS} edits)`, of(redraws, "total"));
  line("  leaving the field to the keypad's request", of(redraws, "sent"));
  line("  the keypad's request to the name drawn", of(redraws, "drawn"));
  recordFigure("editor.ready.median.ms", of(ready, "total").median);
  recordFigure("editor.rename.median.ms", of(redraws, "total").median);
  line(`bare studio RPC round trip, getLockState (${ROUND_TRIPS})`, stats(rpc));
} finally {
  await app.stop();
  await sim.stop();
}
