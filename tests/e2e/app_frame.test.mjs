// The application frame on the real application, against the keypad simulator on pseudo-terminals.
// The application is given one fixed port path, a symbolic link that each test points at a simulator,
// so "unplugging" and "re-plugging" the keypad is a simulator hanging up and a new one taking the link.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, symlinkSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";
import { startApp, waitFor, screenshot, invoke, By } from "./harness.mjs";
import { chooseRow, closeMenu, openKeypadMenu } from "./headerPage.mjs";

// How long the page shows an error toast before its own timer takes it away.
const ERROR_TOAST_LIFETIME_MS = 5000;

const linkDir = mkdtempSync(join(tmpdir(), "lv-e2e-port-"));
const PORT_LINK = join(linkDir, "keypad");

const TEXT = {
  connectFailed: "Failed to connect to the chosen device",
  reconnecting: "Connection lost. Reconnecting…",
  reconnected: "Reconnected",
  saved: "Saved",
  saveCode3: "Save failed (firmware error code: 3).",
  notPersisted: "Firmware reported success, but the changes are still pending",
};

/** Points the application's port at the simulator, as plugging it in would. */
function plugIn(sim) {
  const fresh = `${PORT_LINK}.new`;
  rmSync(fresh, { force: true });
  symlinkSync(sim.path, fresh);
  renameSync(fresh, PORT_LINK);
}

/** A reconnect attempt at an absent port takes about 4 s; this leaves room for a machine under load. */
const RECONNECT_ATTEMPT_MS = 15000;

let app;
const sims = [];
async function simulator(args) {
  const sim = await startSimulator(args);
  sims.push(sim);
  return sim;
}

const $ = (sel) => app.driver.findElement(By.css(sel));
const textOf = (sel) => app.driver.executeScript((s) => document.querySelector(s)?.textContent ?? null, sel);
const toasts = () => app.driver.executeScript("return window.__toasts || []");
const waitToast = (text, ms = 8000) => waitFor(async () => (await toasts()).some((t) => t.includes(text)), ms, `toast "${text}"`);
const connectDialogOpen = () =>
  app.driver.executeScript("return [...document.querySelectorAll('dialog[open]')].some((d) => d.querySelector('[role=listbox]'))");
const unlockOpen = () =>
  app.driver.executeScript("return !!document.querySelector('dialog[open] [data-testid=unlock-modal]')");

async function chooseThePort() {
  const row = await waitFor(async () => {
    const rows = await app.driver.findElements(By.css(`[role=option][aria-label*="${PORT_LINK}"]`));
    return rows[0];
  }, 10000, "the port's row in the device list");
  await row.click();
}

before(async () => {
  app = await startApp({ args: ["--serial-port", PORT_LINK] });
  const { driver } = app;
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 10000, "page load");
  // The page reads its language when it first renders: store it, then load again.
  // The driver's own reload returns once the new page has loaded: a reload the page schedules itself could
  // still be pending when the next script runs, which the driver then reports as a failure.
  await driver.executeScript("localStorage.setItem('vantrel-studio-language', 'en');");
  await driver.navigate().refresh();
  await waitFor(
    async () => (await driver.executeScript("return document.body?.innerText ?? ''")).includes("Welcome to Lumivorne Studio"),
    10000,
    "the page in English",
  );
  // Toasts vanish after a few seconds; keep every text that was shown.
  await driver.executeScript(`
    window.__toasts = [];
    // When each toast text last left the screen, and when the header last began to name a keypad.
    window.__toastGone = {};
    window.__toastShown = {};
    const stack = () => document.querySelector('[data-testid=toast-stack]');
    new MutationObserver((records) => {
      for (const el of stack()?.children ?? []) {
        if (el.dataset.seen) continue;
        el.dataset.seen = "1";
        window.__toasts.push(el.textContent);
        window.__toastShown[el.textContent] = performance.now();
      }
      for (const record of records)
        for (const node of record.removedNodes) if (node.dataset?.seen) window.__toastGone[node.textContent] = performance.now();
      const label = document.querySelector('[data-testid=device-label]')?.textContent ?? null;
      if (label !== window.__label) {
        window.__label = label;
        if (label) window.__connectedAt = performance.now();
      }
    }).observe(document.body, { subtree: true, childList: true });
  `);
});

after(async () => {
  await app?.stop();
  for (const sim of sims) await sim.stop();
  rmSync(linkDir, { recursive: true, force: true });
});

test("a keypad that answers the handshake after 1.2 s is refused and its port closed", async () => {
  const slow = await simulator(["--slow-first", "1.2"]);
  plugIn(slow);
  assert.equal(await connectDialogOpen(), true);
  await chooseThePort();
  await waitToast(TEXT.connectFailed, 5000);
  assert.equal(await textOf("[data-testid=device-label]"), null);
  assert.equal(await connectDialogOpen(), true, "the dialog stays open");
  assert.deepEqual(slow.requests, ["core.getDeviceInfo"]);
  // The application let go of the port.
  await waitFor(async () => {
    const rows = (await invoke(app.driver, "serial_list_devices")).value ?? [];
    return rows.some((row) => row.id === PORT_LINK && row.connected === false);
  }, 3000, "the port to be free again");
  await slow.stop();
});

test("connects, shakes hands, reads the lock state and shows the battery, then follows it", async () => {
  // The page reads the battery again 3 s after connecting; the keypad reports the change by then.
  const sim = await simulator(["--battery", "87", "--battery-later", "42"]);
  plugIn(sim);
  // The failed row stays selected; a rescan offers it again.
  // The button reads "Rescanning…" while a periodic scan runs.
  const rescan = await waitFor(async () => {
    const [button] = await app.driver.findElements(By.xpath("//button[normalize-space(.)='Rescan']"));
    return button && (await button.isEnabled()) ? button : null;
  }, 5000, "the rescan button");
  await rescan.click();
  await chooseThePort();
  await waitFor(async () => (await textOf("[data-testid=device-label]")) === "Zarvi Q.1", 5000, "the device label");
  // The failed attempt's error goes with the connect that succeeded, before its own time runs out (its timer
  // would take it away only after its lifetime and its exit).
  const failureShown = async () =>
    app.driver.executeScript((text, lifetime) => {
      const find = (times) => Object.entries(times).find(([shown]) => shown.includes(text))?.[1];
      const gone = find(window.__toastGone);
      const shown = [...document.querySelectorAll("[data-testid=toast-stack] > *")].some((el) => el.textContent.includes(text));
      if (shown || gone === undefined) return null;
      return { afterConnect: gone >= window.__connectedAt, early: gone < find(window.__toastShown) + lifetime };
    }, TEXT.connectFailed, ERROR_TOAST_LIFETIME_MS);
  const left = await waitFor(async () => (await failureShown()) ?? false, 15000, "the failure toast to go");
  assert.deepEqual(left, { afterConnect: true, early: true }, "the failure toast went with the connect");
  await waitFor(async () => !(await connectDialogOpen()), 10000, "the connect dialog to close");
  await openKeypadMenu(app.driver);
  assert.equal(await textOf("[data-testid=firmware-version]"), "2.3.1");
  // The menu opens once the connect dialog has gone, which a loaded machine can hold past the 3 s re-read.
  assert.ok(["Battery: 87%", "Battery: 42%"].includes(await textOf("[data-testid=battery]")));
  // The handshake reads the device info first; the lock state follows, beside the editor's first reads.
  assert.equal(sim.requests[0], "core.getDeviceInfo");
  await waitFor(() => sim.requests.includes("core.getLockState"), 5000, "the lock-state read");
  assert.equal(await unlockOpen(), false);

  await waitFor(async () => (await textOf("[data-testid=battery]")) === "Battery: 42%", 5000, "the battery read 3 s after connecting");
  await closeMenu(app.driver);
  assert.equal(sim.requests.filter((r) => r === "core.getDeviceInfo").length, 2);

  const stored = await app.driver.executeScript("return localStorage.getItem('lv.lastFw.5a513100abacad07')");
  assert.equal(stored, "2.3.1");
  await screenshot(app.driver, "app-frame-connected.png");
});

test("save reports an error code, then changes that stayed pending, then success", async () => {
  const sim = sims.at(-1);
  // Save is offered only while the keypad reports unsaved changes.
  await sim.command("mark-unsaved");
  await waitFor(async () => await $("[data-testid=save]").isEnabled(), 10000, "save to be offered");
  const earlier = sim.requests.length;
  await sim.command("save-result error 3");
  await $("[data-testid=save]").click();
  await waitToast(TEXT.saveCode3);

  await sim.command("save-result pending");
  await $("[data-testid=save]").click();
  await waitToast(TEXT.notPersisted);
  const saving = (r) => r === "keymap.saveChanges" || r === "keymap.checkUnsavedChanges";
  assert.deepEqual(sim.requests.slice(earlier).filter(saving), [
    "keymap.saveChanges",
    "keymap.saveChanges",
    "keymap.checkUnsavedChanges",
  ]);

  await sim.command("save-result ok");
  await $("[data-testid=save]").click();
  await waitToast(TEXT.saved);
});

test("discard asks first; only an accepted confirmation reaches the keypad, which is then read anew", async () => {
  const sim = sims.at(-1);
  const discards = () => sim.requests.filter((r) => r === "keymap.discardChanges").length;
  await sim.command("mark-unsaved");
  await waitFor(async () => await $("[data-testid=discard]").isEnabled(), 10000, "discard to be offered");
  await $("[data-testid=discard]").click();
  const question = await waitFor(async () => {
    try {
      return await app.driver.switchTo().alert();
    } catch {
      return null;
    }
  }, 3000, "the confirmation box");
  assert.equal(await question.getText(), "Discard all unsaved changes on the keyboard?");
  await question.dismiss();
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(discards(), 0);

  const lockReads = sim.requests.filter((r) => r === "core.getLockState").length;
  await sim.command("mark-unsaved");
  await waitFor(async () => await $("[data-testid=discard]").isEnabled(), 10000, "discard to be offered");
  await $("[data-testid=discard]").click();
  const again = await waitFor(async () => app.driver.switchTo().alert().catch(() => null), 3000, "the confirmation box");
  await again.accept();
  await waitFor(() => discards() === 1, 3000, "discardChanges");
  await waitFor(() => sim.requests.filter((r) => r === "core.getLockState").length === lockReads + 1, 3000, "a new lock read");
});

test("after the keypad is unplugged the frame reconnects by itself; a locked keypad is unlocked by its notification", async () => {
  const gone = sims.at(-1);
  await gone.command("hangup").catch(() => undefined);
  await gone.exited;
  await waitFor(async () => (await textOf("[data-testid=device-label]")) === null, 5000, "the loss to reach the frame");
  // The page says so once its first attempt has failed: 1.5 s after the loss, then the back end's ten tries
  // at opening the absent port, 250 ms apart. On an idle machine that is about 4 s.
  await waitToast(TEXT.reconnecting, RECONNECT_ATTEMPT_MS);
  assert.equal(await connectDialogOpen(), true, "the dialog offers a manual connect meanwhile");

  const back = await simulator(["--locked"]);
  plugIn(back);
  // The next attempt starts 2 s after the failed one and may still be in its own tries at the absent port.
  await waitToast(TEXT.reconnected, 2000 + RECONNECT_ATTEMPT_MS);
  await waitFor(async () => (await textOf("[data-testid=device-label]")) === "Zarvi Q.1", 3000, "the device label");
  await waitFor(unlockOpen, 3000, "the unlock dialog");

  await back.command("unlock");
  await waitFor(async () => !(await unlockOpen()), 3000, "the unlock dialog to close");
});

test("a user disconnect reopens the connect dialog and does not reconnect", async () => {
  const sim = sims.at(-1);
  await openKeypadMenu(app.driver);
  await chooseRow(app.driver, "disconnect");
  await waitFor(connectDialogOpen, 3000, "the connect dialog");
  assert.equal(await textOf("[data-testid=device-label]"), null);
  const attaches = () => sim.stderr.split("client attached").length - 1;
  const before = attaches();
  const seen = (await toasts()).length;
  await new Promise((r) => setTimeout(r, 5000));
  assert.equal(attaches(), before, "nobody opened the port again");
  assert.deepEqual((await toasts()).slice(seen), []);
  assert.equal(sim.process.exitCode, null);
});
