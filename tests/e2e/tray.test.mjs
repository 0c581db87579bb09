// The tray menu of the real application, clicked over its D-Bus menu the way a panel does.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createInterface } from "node:readline";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startSimulator } from "../fixtures/keypad-sim/launch.mjs";
import { By, TEST_APP, appEnv, closeWindow, freshHome, startApp, visibleWindows, waitFor } from "./harness.mjs";

const MENU_PATH = "/org/ayatana/NotificationItem/lv_tray/Menu";

const BUS_CONFIG = fileURLToPath(new URL("./fixtures/session-bus.conf", import.meta.url));

/** A session bus of the test's own: answers its address, and `stop`, which ends it. */
async function sessionBus() {
  const daemon = spawn("dbus-daemon", [`--config-file=${BUS_CONFIG}`, "--nofork", "--print-address"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const exited = new Promise((res) => daemon.on("exit", res));
  let address = null;
  for await (const line of createInterface({ input: daemon.stdout })) {
    address = line.trim();
    break;
  }
  // The address is all the test reads: the pipe must not keep the test process alive.
  daemon.stdout.destroy();
  if (!address) throw new Error("no session bus");
  const stop = async () => {
    daemon.kill();
    await exited;
  };
  return { address, stop };
}

function gdbus(env, ...args) {
  const r = spawnSync("gdbus", ["call", "--session", "--timeout", "5", ...args], { env, encoding: "utf8" });
  return r.status === 0 ? r.stdout : null;
}

// The bus name that belongs to process `pid`.
function busNameOf(env, pid) {
  const names = gdbus(env, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames");
  for (const name of (names ?? "").match(/:1\.\d+/g) ?? []) {
    const owner = gdbus(env, "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
      "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", name);
    if (owner && owner.includes(`(uint32 ${pid},)`)) return name;
  }
  return null;
}

function itemId(layout, label) {
  return [...layout.matchAll(new RegExp(`\\((\\d+), \\{[^}]*'label': <'${label}'>`, "g"))].map((m) => m[1])[0];
}

/** The tray menu of process `pid` once it is on the bus; answers a clicker of its items by their text. */
async function trayMenu(env, pid) {
  const layout = await waitFor(() => {
    const name = busNameOf(env, pid);
    const l = name && gdbus(env, "--dest", name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []");
    return l && l.includes("退出") ? { name, l } : null;
  }, 15000, "the tray menu on the bus");
  return (label) => {
    const id = itemId(layout.l, label);
    assert.ok(id, layout.l);
    gdbus(env, "--dest", layout.name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.Event", "--", id, "clicked", "<0>", "0");
  };
}

// The page waits this long after a loss before its first reconnect attempt.
const FIRST_RECONNECT_DELAY_MS = 1500;

test("the tray's disconnect is the user's own: the connect dialog opens and nothing takes the port back", async () => {
  const bus = await sessionBus();
  const sim = await startSimulator();
  const app = await startApp({ args: ["--serial-port", sim.path], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  const { driver } = app;
  const js = (script) => driver.executeScript(script);
  const connectDialogOpen = () => js("return [...document.querySelectorAll('dialog[open]')].some((d) => d.querySelector('[role=listbox]'))");
  const deviceLabel = () => js("return document.querySelector('[data-testid=device-label]')?.textContent ?? null");
  const attaches = () => sim.stderr.split("client attached").length - 1;
  try {
    const row = await waitFor(async () => (await driver.findElements(By.css(`[role=option][aria-label*="${sim.path}"]`)))[0], 30000, "the port's row");
    await row.click();
    await waitFor(async () => (await deviceLabel()) === "Zarvi Q.1", 30000, "the keypad to connect");
    await waitFor(async () => !(await connectDialogOpen()), 10000, "the connect dialog to close");
    const attachedBefore = attaches();

    const click = await trayMenu(app.env, app.pid);
    click("断开键盘连接");
    await waitFor(async () => (await deviceLabel()) === null, 10000, "the keypad to be let go");
    await waitFor(connectDialogOpen, 10000, "the connect dialog to open");
    const logFile = join(app.env.APPDATA, "LumivorneStudio", "connection.log");
    assert.match(readFileSync(logFile, "utf8"), /^\[\d+\] release: 用户主动断开（托盘菜单或退出）$/m);
    // Well past the moment a lost connection would try again, the port is still the user's.
    await driver.executeAsyncScript(`setTimeout(arguments[arguments.length - 1], ${FIRST_RECONNECT_DELAY_MS * 2})`);
    assert.equal(attaches(), attachedBefore, "nobody opened the port again");
    assert.equal(await deviceLabel(), null);
    assert.equal(await connectDialogOpen(), true);
    const rows = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      window.__LV_IPC__.send("serial_list_devices", "{}").then((reply) => done(JSON.parse(reply)[1]));`);
    assert.equal(rows.some((r) => r.connected), false, JSON.stringify(rows));
  } finally {
    await app.stop();
    await sim.stop();
    await bus.stop();
  }
});

test("the tray menu holds its three items; disconnect brings the window back, quit logs the release and exits 0", async () => {
  const bus = await sessionBus();
  const home = freshHome();
  const env = appEnv(home, { DBUS_SESSION_BUS_ADDRESS: bus.address });
  const child = spawn(TEST_APP, [], { env, stdio: "ignore" });
  const exited = new Promise((res) => child.on("exit", (code) => res(code)));
  try {
    const layout = await waitFor(() => {
      const name = busNameOf(env, child.pid);
      const l = name && gdbus(env, "--dest", name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []");
      return l && l.includes("退出") ? { name, l } : null;
    }, 15000, "the tray menu on the bus");
    const labels = [...layout.l.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]);
    assert.deepEqual(labels, ["打开客户端", "断开键盘连接", "退出"]);
    const click = (label) => {
      const id = itemId(layout.l, label);
      assert.ok(id, layout.l);
      gdbus(env, "--dest", layout.name, "--object-path", MENU_PATH, "--method", "com.canonical.dbusmenu.Event", "--", id, "clicked", "<0>", "0");
    };
    const logFile = join(env.APPDATA, "LumivorneStudio", "connection.log");
    const releaseLine = /^\[\d+\] release: 用户主动断开（托盘菜单或退出）$/gm;

    const [win] = await waitFor(() => { const w = visibleWindows(child.pid); return w.length ? w : null; }, 10000, "the window");
    closeWindow(win);
    await waitFor(() => visibleWindows(child.pid).length === 0, 5000, "the window to hide");
    click("断开键盘连接");
    await waitFor(() => visibleWindows(child.pid).length === 1, 5000, "disconnect to bring the window back");
    assert.equal(readFileSync(logFile, "utf8").match(releaseLine)?.length, 1);

    click("退出");
    const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r("still running"), 5000))]);
    assert.equal(code, 0);
    assert.equal(readFileSync(logFile, "utf8").match(releaseLine)?.length, 2);
  } finally {
    child.kill("SIGKILL");
    await bus.stop();
  }
});
