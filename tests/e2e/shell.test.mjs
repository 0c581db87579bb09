// The desktop shell, start-up and command surface in the real application.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import {
  TEST_APP, startApp, invoke, recordEvents, events, waitFor, visibleWindows, closeWindow, freshHome, appEnv,
  processGone, closeMainWindowThenCapsule,
} from "./harness.mjs";

let app;
before(async () => {
  app = await startApp();
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 10000, "page load");
});
after(async () => app && (await app.stop()));

test("the main page loads from the page scheme under the security policy", async () => {
  const { driver } = app;
  assert.equal(await driver.getTitle(), "Lumivorne Studio");
  assert.equal(await driver.getCurrentUrl(), "lumivorne://localhost/index.html");
  assert.ok(await driver.executeScript("return !!document.getElementById('root').firstChild"), "the UI rendered");
  // eval is not allowed; connect-src blocks foreign addresses but lets the monitor's port through.
  const result = await driver.executeAsyncScript(function (done) {
    const violations = [];
    document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective + " " + e.blockedURI));
    let evalBlocked = false;
    try {
      eval("1");
    } catch {
      evalBlocked = true;
    }
    Promise.allSettled([fetch("http://127.0.0.2:9/x"), fetch("http://127.0.0.1:9753/live")]).then(() =>
      setTimeout(() => done({ evalBlocked, violations }), 200),
    );
  });
  assert.equal(result.evalBlocked, true);
  assert.ok(result.violations.some((v) => v.startsWith("connect-src http://127.0.0.2")), JSON.stringify(result.violations));
  assert.ok(!result.violations.some((v) => v.includes("9753")), JSON.stringify(result.violations));
  // Style sheet, font and images come from the page scheme with their own types.
  const assets = await driver.executeAsyncScript(function (done) {
    const img = new Image();
    const finish = (image) =>
      document.fonts.ready.then(() =>
        done({
          image,
          rules: [...document.styleSheets].reduce((n, s) => n + s.cssRules.length, 0),
          font: [...document.fonts].some((f) => f.family.replace(/"/g, "") === "Inter" && f.status === "loaded"),
        }),
      );
    img.onload = () => finish(true);
    img.onerror = () => finish(false);
    img.src = "/logo.png";
  });
  assert.deepEqual({ image: assets.image, font: assets.font }, { image: true, font: true });
  assert.ok(assets.rules > 0, "the style sheet applies");
});

test("synchronous and asynchronous commands resolve; unknown ones reject with the exact text", async () => {
  const { driver } = app;
  assert.deepEqual(await invoke(driver, "floating_get_detail"), { ok: true, value: null });
  assert.deepEqual(await invoke(driver, "main_window_visible"), { ok: true, value: true });
  assert.deepEqual(await invoke(driver, "Main_window_show"), { ok: false, value: "Command Main_window_show not found" });
  assert.deepEqual(await invoke(driver, "activate_slot", { slot: 300 }), {
    ok: false,
    value: "invalid args `slot` for command `activate_slot`: invalid value: integer `300`, expected u8",
  });
});

test("the page's invoke key is checked before anything runs", async () => {
  const answers = await app.driver.executeAsyncScript(function (done) {
    const post = (message) => window.webkit.messageHandlers.lv.postMessage(message).then(JSON.parse, String);
    Promise.all([
      post({ key: "wrong", name: "main_window_visible", body: "{}" }),
      post({ name: "main_window_visible", body: "{}" }),
      post("main_window_visible"),
    ]).then(done);
  });
  for (const answer of answers) assert.deepEqual(answer, [false, "request refused: unknown caller"]);
  // A page script that replaces the channel's method later never sees what the bridge sends.
  const seen = await app.driver.executeAsyncScript(function (done) {
    const channel = window.webkit.messageHandlers.lv;
    const original = channel.postMessage;
    const taken = [];
    channel.postMessage = (message) => {
      taken.push(message);
      return original.call(channel, message);
    };
    window.__LV_IPC__.send("main_window_visible", "{}").then((reply) => {
      channel.postMessage = original;
      done({ reply, taken: taken.length });
    });
  });
  assert.deepEqual(seen, { reply: "[true,true]", taken: 0 });
});

test("built-in commands follow the window's permissions", async () => {
  const { driver } = app;
  const version = await invoke(driver, "plugin:app|version");
  assert.deepEqual(version, { ok: true, value: "1.1.5" });
  assert.equal((await invoke(driver, "plugin:window|scale_factor")).ok, true);
  assert.deepEqual(await invoke(driver, "plugin:fs|read_file"), { ok: false, value: "Command plugin:fs|read_file not allowed by ACL" });
});

/** Sends a JSON text as it is, so bodies that no object would serialise to can be sent. */
async function invokeRaw(driver, name, text) {
  return driver.executeAsyncScript(
    function (name, text, done) {
      window.__LV_IPC__
        .send(name, typeof text === "number" ? "[".repeat(text) + "]".repeat(text) : text)
        .then((reply) => {
          const [ok, value] = JSON.parse(reply);
          done({ ok, value });
        })
        .catch((e) => done({ ok: false, value: "send failed: " + e }));
    },
    name,
    text,
  );
}

test("bodies that are not objects, nested too deep or too large are refused and the application stays up", async () => {
  const { driver } = app;
  for (const [name, body] of [
    ["plugin:window|monitor_from_point", "[1]"],
    ["plugin:window|monitor_from_point", "5"],
  ]) {
    const answer = await invokeRaw(driver, name, body);
    assert.equal(answer.ok, false, `${name} ${body}`);
    assert.equal(typeof answer.value, "string", `${name} ${body}`);
  }
  assert.deepEqual(await invokeRaw(driver, "main_window_visible", 100000), {
    ok: false,
    value: "invalid args for command `main_window_visible`: the body is nested deeper than 64 levels",
  });
  assert.deepEqual(await invokeRaw(driver, "main_window_visible", 64), { ok: true, value: true });
  const big = await driver.executeAsyncScript(function (done) {
    window.__LV_IPC__.send("main_window_visible", JSON.stringify({ pad: "x".repeat(8 * 1024 * 1024) })).then((reply) => {
      const [ok, value] = JSON.parse(reply);
      done({ ok, value });
    });
  });
  assert.deepEqual(big, { ok: false, value: "invalid args for command `main_window_visible`: the body is larger than 8 MiB" });
  assert.deepEqual(await invoke(driver, "main_window_visible"), { ok: true, value: true });
});

test("bytes beside a JSON body reach a command up to 8 MiB, more than a JSON body may hold as Base64", async () => {
  const answers = await app.driver.executeAsyncScript(function (done) {
    const args = JSON.stringify({ drive: "/nonexistent", sha256: "0".repeat(64) });
    const send = (size) =>
      window.__LV_IPC__.send("write_uf2_to_drive", args, { data: new Uint8Array(size) }).then(JSON.parse);
    Promise.all([send(8 * 1024 * 1024), send(8 * 1024 * 1024 + 1)]).then(done);
  });
  // The whole image reached the command: its first check, the hash, turns it down.
  assert.deepEqual(answers[0], [false, "SHA-256 mismatch"]);
  assert.deepEqual(answers[1], [false, "invalid args for command `write_uf2_to_drive`: the bytes are larger than 8 MiB"]);
});

test("navigation to a foreign origin is refused", async () => {
  const { driver } = app;
  await driver.executeScript("window.location.href = 'https://example.invalid/'");
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(await driver.getCurrentUrl(), "lumivorne://localhost/index.html");
});

test("confirm dialogs reach the user and return their answer", async () => {
  const { driver } = app;
  await driver.executeScript("setTimeout(() => { window.__answer = confirm('Proceed?'); }, 10)");
  const alert = await waitFor(async () => driver.switchTo().alert().catch(() => null), 3000, "the confirm dialog");
  assert.equal(await alert.getText(), "Proceed?");
  await alert.accept();
  assert.equal(await waitFor(async () => driver.executeScript("return window.__answer"), 2000), true);
});

test("the main window carries the application's icon at every size the taskbar asks for", async () => {
  const [win] = visibleWindows(app.pid);
  assert.ok(win, "the main window");
  const r = spawnSync("xprop", ["-id", win, "_NET_WM_ICON"], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 });
  assert.equal(r.status, 0, r.stderr);
  const sizes = [...r.stdout.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`).sort((a, b) => parseInt(a) - parseInt(b));
  assert.deepEqual(sizes, ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128"]);
});

test("closing the main window hides it and tells the page; a second launch shows it again", async () => {
  const { driver, env } = app;
  await recordEvents(driver, ["main_window_hidden", "main_window_shown"]);
  const shown = visibleWindows(app.pid);
  assert.equal(shown.length, 1);
  assert.equal(closeWindow(shown[0]), 0);
  await waitFor(() => visibleWindows(app.pid).length === 0, 5000, "the window to hide");
  const got = await waitFor(async () => (await events(driver)).find((e) => e.event === "main_window_hidden"), 3000, "main_window_hidden");
  assert.equal(got.payload, null);
  assert.deepEqual(await invoke(driver, "main_window_visible"), { ok: true, value: false });

  const second = spawnSync(TEST_APP, ["--serial-port", "/dev/null"], { env, timeout: 15000 });
  assert.equal(second.status, 0, String(second.stderr));
  await waitFor(() => visibleWindows(app.pid).length === 1, 5000, "the first instance's window to come back");
  assert.deepEqual(await invoke(driver, "main_window_visible"), { ok: true, value: true });
});

test("main_window_toggle hides then shows with its events", async () => {
  const { driver } = app;
  await driver.executeScript("window.__lvEvents = []");
  assert.deepEqual(await invoke(driver, "main_window_toggle"), { ok: true, value: false });
  assert.deepEqual(await invoke(driver, "main_window_toggle"), { ok: true, value: true });
  const seen = await waitFor(async () => {
    const e = await events(driver);
    return e.length >= 2 ? e : null;
  }, 3000, "both events");
  assert.deepEqual(seen.map((e) => e.event), ["main_window_hidden", "main_window_shown"]);
});

test("Ctrl+Q on the main window quits with code 0", async () => {
  const home = freshHome();
  const env = appEnv(home, { LUMIVORNE_SINGLE_INSTANCE_SOCKET: `${home}/si.sock` });
  const child = spawn(TEST_APP, [], { env, stdio: "ignore" });
  const exited = new Promise((res) => child.on("exit", (code) => res(code)));
  const id = await waitFor(() => {
    const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)], { encoding: "utf8" });
    return r.stdout.split("\n").filter(Boolean)[0];
  }, 10000, "the window");
  await new Promise((r) => setTimeout(r, 500));
  spawnSync("xdotool", ["windowactivate", "--sync", id]);
  spawnSync("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
  assert.equal(await Promise.race([exited, new Promise((r) => setTimeout(() => r("still running"), 5000))]), 0);
});

test("Ctrl+Q quits at once while the page refuses the window's close", async () => {
  const guarded = await startApp();
  try {
    const { driver, pid } = guarded;
    const guard = await invoke(driver, "plugin:window|guard_close");
    assert.equal(guard.ok, true, JSON.stringify(guard));
    const [id] = await waitFor(() => { const w = visibleWindows(pid); return w.length ? w : null; }, 10000, "the window");
    assert.equal(await closeMainWindowThenCapsule(driver, pid), true, "the close is refused");
    // What the X server shows can lag behind the application's own answer on a loaded machine.
    await waitFor(() => visibleWindows(pid).length === 1, 5000, "the main window on the screen");
    spawnSync("xdotool", ["windowactivate", "--sync", id]);
    spawnSync("xdotool", ["key", "--clearmodifiers", "ctrl+q"]);
    await waitFor(() => processGone(pid), 10000, "the application to end");
  } finally {
    await guarded.stop();
  }
});
