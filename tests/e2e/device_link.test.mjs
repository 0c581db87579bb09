// The device link in the real application: a pseudo-terminal keypad given with --serial-port.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { BUILD_DIR, startApp, invoke, recordEvents, events, waitFor } from "./harness.mjs";

let fixture, ports, app;

before(async () => {
  fixture = spawn(join(BUILD_DIR, "tests/pty_keypad_fixture"), ["--echo"], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: fixture.stdout });
  ports = {};
  for await (const line of lines) {
    const [kind, path] = line.split(" ");
    ports[kind] = path;
    if (ports.studio && ports.monitor) break;
  }
  app = await startApp({ args: [`--serial-port=${ports.studio}`] });
});

after(async () => {
  if (app) await app.stop();
  fixture?.stdin.end();
});

/** Sends raw bytes on a connection the way the UI does: 8-byte little-endian id, then the bytes. */
async function sendBytes(driver, connectionId, bytes) {
  return driver.executeAsyncScript(
    function (id, bytes, done) {
      const body = new Uint8Array(8 + bytes.length);
      new DataView(body.buffer).setBigUint64(0, BigInt(id), true);
      body.set(bytes, 8);
      window.__LV_IPC__.send("transport_send_data", body).then((reply) => {
        const [ok, value] = JSON.parse(reply);
        done({ ok, value });
      });
    },
    connectionId,
    bytes,
  );
}

test("the port given on the command line is listed after the scanned ports", async () => {
  const list = await invoke(app.driver, "serial_list_devices");
  assert.equal(list.ok, true, JSON.stringify(list));
  const row = list.value.at(-1);
  assert.deepEqual(row, { label: `CLI Port: ${ports.studio}`, id: ports.studio, kind: "other", busyReason: null, connected: false });
});

test("bytes sent with invoke reach the keypad and its answer comes back as connection_data", async () => {
  const { driver } = app;
  await recordEvents(driver, ["connection_data", "connection_disconnected"]);
  const connected = await invoke(driver, "serial_connect", { id: ports.studio });
  assert.equal(connected.ok, true, JSON.stringify(connected));
  const id = connected.value;
  assert.ok(Number.isInteger(id) && id >= 1);

  const frame = [0xab, 0x01, 0xac, 0xab, 0x02, 0xad];
  assert.deepEqual(await sendBytes(driver, id, frame), { ok: true, value: null });
  const received = await waitFor(async () => {
    const bytes = (await events(driver)).filter((e) => e.event === "connection_data").flatMap((e) => e.payload.data);
    return bytes.length >= frame.length ? bytes : null;
  }, 5000, "the echoed frame");
  assert.deepEqual(received, frame);
  for (const e of (await events(driver)).filter((e) => e.event === "connection_data")) assert.equal(e.payload.connectionId, id);

  // A stale id is refused with a bare null.
  assert.deepEqual(await sendBytes(driver, id + 100, [1]), { ok: false, value: null });
  assert.equal((await invoke(driver, "serial_last_port")).value, ports.studio);

  // Unplugging gives exactly one disconnection and one log line.
  fixture.stdin.write("unplug\n");
  await waitFor(async () => (await events(driver)).some((e) => e.event === "connection_disconnected"), 5000, "the disconnection");
  await new Promise((r) => setTimeout(r, 500));
  const disconnections = (await events(driver)).filter((e) => e.event === "connection_disconnected");
  assert.equal(disconnections.length, 1);
  assert.deepEqual(disconnections[0].payload, { connectionId: id });
  const log = readFileSync(join(app.env.APPDATA, "LumivorneStudio", "connection.log"), "utf8");
  const lines = log.trim().split("\n");
  assert.equal(lines.length, 1, log);
  assert.match(lines[0], /^\[\d+\] serial: 读循环结束/);
});
