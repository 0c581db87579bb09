// The connect dialog, serial transport and RPC client in the real application, against the keypad
// simulator on a pseudo-terminal reached through the back end's relay.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, symlinkSync, renameSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, startApp, screenshot, waitFor } from "./harness.mjs";
import { mountDeviceFixture } from "./device-fixture.mjs";
import { closeMenu, openKeypadMenu } from "./headerPage.mjs";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";

const HANDSHAKE_TIMEOUT_MS = 1000;
const LOCKED = 0;
const UNLOCKED = 1;

async function pageLoaded(driver) {
  await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 15000, "page load");
}

// WebKit's WebDriver reads no text inside an open modal dialog, so text is read from the page.
const textOf = async (element) => (await element.getDriver().executeScript("return arguments[0].innerText", element)).trim();

/** The option for `port` in the device list under `scope` (a CSS selector of the dialog). */
async function portRow(driver, scope, port) {
  const wanted = `CLI Port: ${port}（${port}）`;
  return waitFor(
    async () => {
      for (const row of await driver.findElements(By.css(`${scope} [role=option]`)))
        // The dialog fades in; a row counts once it is shown.
        if ((await row.getAttribute("aria-label")) === wanted && (await textOf(row)) !== "") return row;
      return null;
    },
    10000,
    `${port} in the device list`,
  );
}

const isOpen = (driver, selector) => driver.executeScript(`return !!document.querySelector(${JSON.stringify(selector)})`);

describe("the application's own connect dialog", () => {
  const APP_DIALOG = "dialog:has([role=listbox])";
  let app;
  let sim;

  before(async () => {
    sim = await startSimulator();
    app = await startApp({ args: ["--serial-port", sim.path] });
    await pageLoaded(app.driver);
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
  });

  test("opens at start-up and lists the simulator's port", async () => {
    const row = await portRow(app.driver, `${APP_DIALOG}[open]`, sim.path);
    assert.equal(await textOf(row), `CLI Port: ${sim.path}`);
    assert.equal(await row.getAttribute("aria-disabled"), null);
    const title = await textOf(await app.driver.findElement(By.css(`${APP_DIALOG} h2`)));
    assert.equal(title, "欢迎使用 Lumivorne Studio");
    await screenshot(app.driver, "connect-dialog.png");
  });

  test("choosing it connects the keypad and closes the dialog", async () => {
    await (await portRow(app.driver, `${APP_DIALOG}[open]`, sim.path)).click();
    const label = await waitFor(
      async () => (await app.driver.findElements(By.css("[data-testid=device-label]")))[0],
      5000,
      "the keypad's name in the header",
    );
    assert.equal(await textOf(label), "Zarvi Q.1");
    await waitFor(async () => !(await isOpen(app.driver, `${APP_DIALOG}[open]`)), 10000, "the dialog to close");
    await openKeypadMenu(app.driver);
    assert.equal(await textOf(await app.driver.findElement(By.css("[data-testid=firmware-version]"))), "2.3.1");
    await closeMenu(app.driver);
  });

  test("the keypad locking itself reaches the page and raises the unlock dialog", async () => {
    sim.send("lock");
    await sim.waitFor("ok lock");
    await waitFor(() => isOpen(app.driver, "dialog[open] [data-testid=unlock-modal]"), 5000, "the unlock dialog");
    sim.send("unlock");
    await waitFor(async () => !(await isOpen(app.driver, "dialog[open] [data-testid=unlock-modal]")), 5000, "the unlock dialog to go");
  });
});

describe("the UI's RPC stack through the relay, with a keypad that hangs up", () => {
  // The first simulator hangs up on its third request; the port path the application knows is a link
  // that then moves to a second simulator, as a keypad plugged in again comes back on the same port.
  const HANG_UP_ON_REQUEST = 3;
  const FIXTURE = "dialog[data-e2e-device]";
  const linkDir = mkdtempSync(join(tmpdir(), "lv-e2e-port-"));
  const portLink = join(linkDir, "keypad");
  let app;
  let sim;

  const pointPortAt = (path) => {
    const fresh = `${portLink}.new`;
    symlinkSync(path, fresh);
    renameSync(fresh, portLink);
  };
  const summary = () => app.driver.executeScript("return window.lvDevice.summary()");
  const rpc = (request, timeoutMs) =>
    app.driver.executeAsyncScript("window.lvDevice.call(arguments[0], arguments[1]).then(arguments[2])", request, timeoutMs ?? 0);
  const connections = (count) =>
    waitFor(async () => {
      const s = await summary();
      return s.connections.length === count && s.connections;
    }, 5000, `connection ${count}`);
  const expectUnlocked = async () => {
    const answer = await rpc({ core: { getLockState: true } });
    assert.equal(answer.ok, true, answer.value);
    assert.deepEqual(answer.value.core, { getLockState: UNLOCKED });
  };

  before(async () => {
    sim = await startSimulator(["--hangup-after", String(HANG_UP_ON_REQUEST)]);
    pointPortAt(sim.path);
    app = await startApp({ args: ["--serial-port", portLink] });
    await pageLoaded(app.driver);
    // The page's own dialog stays unused underneath; this one keeps the connection in reach of the test.
    await mountDeviceFixture(app.driver);
  });
  after(async () => {
    await app?.stop();
    await sim?.stop();
    rmSync(linkDir, { recursive: true, force: true });
  });

  test("connecting opens an RPC connection whose device info comes within the handshake time", async () => {
    await (await portRow(app.driver, FIXTURE, portLink)).click();
    const [first] = await connections(1);
    assert.equal(first.label, `CLI Port: ${portLink}`);
    assert.equal(first.info.name, "Zarvi Q.1");
    assert.equal(first.info.version, "2.3.1");
    assert.ok(first.handshakeMs < HANDSHAKE_TIMEOUT_MS, `device info took ${first.handshakeMs} ms`);
    await waitFor(async () => !(await isOpen(app.driver, `${FIXTURE}[open]`)), 3000, "the dialog to close");
  });

  test("a lock-state notification reaches the topic bus", async () => {
    await expectUnlocked();
    sim.send("lock");
    await sim.waitFor("ok lock");
    const { notifications } = await waitFor(async () => {
      const s = await summary();
      return s.notifications.length > 0 && s;
    }, 5000, "the lock notification");
    assert.deepEqual(notifications, [{ topic: "core.lockStateChanged", value: LOCKED }]);
  });

  test("a hang-up rejects the call still waiting with No response and ends the connection", async () => {
    assert.deepEqual(await rpc({ core: { getDeviceInfo: true } }, 15000), { ok: false, value: "No response" });
    assert.equal(await sim.exited, 0);
    await waitFor(async () => (await summary()).connections[0].ended, 5000, "the notification stream to end");
  });

  test("the dialog connects again once the keypad is back", async () => {
    sim = await startSimulator();
    pointPortAt(sim.path);
    await app.driver.executeScript("window.lvDevice.open()");
    await waitFor(() => isOpen(app.driver, `${FIXTURE}[open]`), 3000, "the dialog to open");
    await (await portRow(app.driver, FIXTURE, portLink)).click();
    const [, second] = await connections(2);
    assert.equal(second.info.name, "Zarvi Q.1");
    assert.ok(second.handshakeMs < HANDSHAKE_TIMEOUT_MS, `device info took ${second.handshakeMs} ms`);
    await expectUnlocked();
  });
});
