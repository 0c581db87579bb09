// The Bluetooth LE link in the real application: BlueZ played on a private bus, a keypad whose studio
// characteristic answers through the simulator's RPC core, and the UI's own RPC client in the page.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { startApp, invoke, recordEvents, events, waitFor } from "./harness.mjs";
import { deviceFixtureScript } from "./device-fixture.mjs";
import { startLineFixture } from "./lineFixture.mjs";

const BLE_KEYPAD = resolve(import.meta.dirname, "../fixtures/ble-keypad/ble_keypad.py");
const KEYPAD = "C0:FF:EE:00:00:01";
const KEYPAD_ID = JSON.stringify(KEYPAD);

const page = (driver, script, ...args) => driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
  Promise.resolve((${script})(...Array.from(arguments).slice(0, -1))).then(done, (e) => done({ ok: false, value: String(e) }));`, ...args);

async function dump(keypad) {
  return JSON.parse((await keypad.ask("dump", /^dump /)).slice(5));
}

describe("a keypad over Bluetooth LE", () => {
  let keypad, app;

  before(async () => {
    keypad = await startLineFixture(BLE_KEYPAD, ["--device", `${KEYPAD},keypad`, "--device", "AA:00:00:00:00:02,unnamed"], /^bus /);
    app = await startApp({ env: { DBUS_SYSTEM_BUS_ADDRESS: keypad.first.slice(4) } });
    await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000, "page load");
    await app.driver.executeScript(`${await deviceFixtureScript()}\nreturn true;`);
    await recordEvents(app.driver, ["connection_disconnected"]);
  });
  after(async () => {
    await app?.stop();
    await keypad?.stop();
  });

  test("is listed with its name, and a keypad without a readable name as Unknown", async () => {
    const list = await invoke(app.driver, "gatt_list_devices");
    assert.deepEqual(list, {
      ok: true,
      value: [
        { label: "Zarvi Q.1", id: KEYPAD_ID, kind: "other", busyReason: null, connected: false },
        { label: "Unknown", id: JSON.stringify("AA:00:00:00:00:02"), kind: "other", busyReason: null, connected: false },
      ],
    });
  });

  test("answers the page's RPC calls through the relay, and lets the keypad go when the page does", async () => {
    const { driver } = app;
    assert.deepEqual(await page(driver, "(id) => window.lvDevice.connectGatt(id)", KEYPAD_ID), { ok: true, value: null });
    const [connection] = (await driver.executeScript("return window.lvDevice.summary()")).connections;
    assert.equal(connection.info.name, "Zarvi Q.1");
    assert.equal(connection.info.version, "2.3.1");
    const lock = await page(driver, "(r) => window.lvDevice.call(r)", { core: { getLockState: true } });
    assert.equal(lock.ok, true, JSON.stringify(lock));
    // Each piece the page sent went out unchanged as one write with response.
    const writes = (await dump(keypad)).devices[KEYPAD].writes;
    const frames = [{ core: { getDeviceInfo: true } }, { core: { getLockState: true } }];
    const frameBytes = await driver.executeScript("return arguments[0].map((r, i) => window.lvDevice.frameOf(r, i).length)", frames);
    assert.equal(writes.reduce((n, w) => n + w.size, 0), frameBytes[0] + frameBytes[1]);
    for (const w of writes) assert.equal(w.type, "request");

    await driver.executeScript("window.lvDevice.abort()");
    await waitFor(async () => !(await dump(keypad)).devices[KEYPAD].connected, 5000, "the keypad to be let go");
  });

  test("a keypad that goes away mid-call ends the call and the connection once", async () => {
    const { driver } = app;
    assert.deepEqual(await page(driver, "(id) => window.lvDevice.connectGatt(id)", KEYPAD_ID), { ok: true, value: null });
    const endedBefore = (await events(driver)).filter((e) => e.event === "connection_disconnected").length;
    await keypad.ask("silent on", "ok silent");
    const bytesWritten = async () => (await dump(keypad)).devices[KEYPAD].writes.reduce((n, w) => n + w.size, 0);
    const before = await bytesWritten();
    const request = { core: { getLockState: true } };
    const frameLength = await driver.executeScript("return window.lvDevice.frameOf(arguments[0], 1).length", request);
    await driver.executeScript("window.lvDevice.startCall(arguments[0])", request);
    await waitFor(async () => (await bytesWritten()) === before + frameLength, 5000, "the call's frame");
    keypad.send(`remove ${KEYPAD}`);
    const outcome = await waitFor(() => driver.executeScript("return window.lvDevice.settled()"), 5000, "the call to end");
    assert.deepEqual(outcome, { ok: false, value: "No response" });
    const gone = (await events(driver)).filter((e) => e.event === "connection_disconnected").slice(endedBefore);
    assert.equal(gone.length, 1);
    const log = readFileSync(join(app.env.APPDATA, "LumivorneStudio", "connection.log"), "utf8").trim().split("\n");
    assert.equal(log.length, 1);
    assert.match(log[0], /^\[\d+\] gatt: 蓝牙连接事件 Disconnected$/);
  });
});
