// Drives the real application under X11 through WebKitWebDriver.
import { createRequire } from "node:module";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import net from "node:net";
import { inflateSync } from "node:zlib";

const root = resolve(import.meta.dirname, "../..");
const require = createRequire(join(root, "ui/package.json"));
const { Builder, until, By, Key } = require("selenium-webdriver");
export { By, Key, until };

export const BUILD_DIR = process.env.LV_BUILD_DIR ?? join(root, "build");
// The product executable: it holds no test seam, so WebDriver cannot drive it and it keeps the user's guard.
export const APP = join(BUILD_DIR, "lumivorne-studio");
// The same application with the seams the tests use (src/app/test_launch.h, test_store.h, test_monitor.h):
// a guard name of the run's own, WebDriver through --automation, a loopback store, the stand-in monitor.
export const TEST_APP = join(BUILD_DIR, "lumivorne-studio-test");
export const OUTPUT_DIR = process.env.LV_E2E_OUTPUT ?? join(BUILD_DIR, "e2e-output");
mkdirSync(OUTPUT_DIR, { recursive: true });

async function freePort() {
  return new Promise((res, rej) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => res(port));
    });
    s.on("error", rej);
  });
}

async function waitForPort(port, ms = 10000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const ok = await new Promise((res) => {
      const c = net.connect(port, "127.0.0.1", () => (c.end(), res(true)));
      c.on("error", () => res(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

// A private home for one run: configuration, local storage and logs start empty.
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "lv-e2e-"));
  for (const d of [".config", ".local/share", ".cache"]) mkdirSync(join(home, d), { recursive: true });
  return home;
}

export function appEnv(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    APPDATA: join(home, "appdata"),
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    // Each run of the test build gets its own guard socket, so runs side by side never hand over to each other.
    LUMIVORNE_SINGLE_INSTANCE_SOCKET: join(home, "si.sock"),
    // The stand-in monitor with its fault switches; a test of the real monitor program sets this empty.
    LUMIVORNE_TEST_MONITOR_BUNDLE: join(BUILD_DIR, "stand-in-bundle"),
    ...extra,
  };
}

/**
 * A fresh home shows the first-run guide over the main window; a test that is not about the guide finishes
 * it the way a user does, once the page has drawn its first frame.
 */
async function finishGuide(driver) {
  const state = () =>
    driver.executeScript(`
      if (document.readyState !== "complete" || !document.getElementById("root")?.childElementCount) return "drawing";
      const skip = document.querySelector("[data-testid=onboarding-skip]");
      if (skip) skip.click();
      return skip ? "finished" : "none";`);
  const end = Date.now() + 60000;
  while (Date.now() < end) {
    try {
      if ((await state()) !== "drawing") return;
    } catch {
      // the page was loading
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

const SESSION_LIMIT_MS = 60000;

/**
 * Starts the application's test build (or `binary`, which must run the test build: only it takes
 * --automation) under WebDriver; answers
 * { driver, home, env, stop }.
 * `guide: true` leaves the first-run guide standing.
 */
export async function startApp({ args = [], home = freshHome(), env = {}, binary = TEST_APP, guide = false } = {}) {
  const port = await freePort();
  const fullEnv = appEnv(home, env);
  const wd = spawn("WebKitWebDriver", [`--port=${port}`], { env: fullEnv, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  wd.stdout.on("data", (d) => (log += d));
  wd.stderr.on("data", (d) => (log += d));
  await waitForPort(port);
  const started = Date.now();
  const session = new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "Lumivorne Studio",
      "webkitgtk:browserOptions": { binary, args: ["--automation", ...args] },
    })
    .build();
  // An application that quits at once (it handed over to another instance) leaves the driver waiting for ever.
  let noSession;
  const limit = new Promise((_, reject) => {
    noSession = setTimeout(() => reject(new Error(`no WebDriver session within ${SESSION_LIMIT_MS / 1000} s:\n${log}`)), SESSION_LIMIT_MS);
  });
  let driver;
  try {
    driver = await Promise.race([session, limit]);
  } catch (e) {
    wd.kill("SIGKILL");
    wd.stdout.destroy();
    wd.stderr.destroy();
    throw e;
  } finally {
    clearTimeout(noSession);
  }
  const sessionMs = Date.now() - started;
  const pid = childPid(wd.pid);
  const stop = async () => {
    try {
      await Promise.race([driver.quit(), new Promise((r) => setTimeout(r, 5000))]);
    } catch {
      // the application may already be gone
    }
    // Nothing of this run may keep the test process alive.
    for (const p of [pid, wd.pid]) {
      try {
        if (p) process.kill(p, "SIGKILL");
      } catch {
        // already gone
      }
    }
    wd.stdout.destroy();
    wd.stderr.destroy();
    wd.unref();
    // Until it is gone it holds the single-instance lock: an application started on the same home meanwhile
    // would hand over to it and quit.
    if (pid) await waitFor(() => processGone(pid), 10000, `application ${pid} gone`);
    // An application that found a monitor answering starts its own; it must not outlive the run either.
    await stopMonitorOf(home);
  };
  if (!guide) await finishGuide(driver);
  return { driver, home, env: fullEnv, stop, log: () => log, sessionMs, pid };
}

const processState = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1][0];
  } catch {
    return null;
  }
};
/**
 * A killed process nobody has reaped yet stays as a zombie, which holds no port, lock or file. Its first
 * thread turns zombie before the others have ended, though, and until the last one has, the files are held.
 */
export const processGone = (pid) => {
  const state = processState(pid);
  if (state === null) return true;
  if (state !== "Z" && state !== "X") return false;
  try {
    return readdirSync(`/proc/${pid}/task`).every((tid) => tid === String(pid));
  } catch {
    return true;
  }
};

/**
 * Ends the stand-in monitor that an application of `home` started and waits until it is gone, so the next
 * run finds the monitor's port free. Only a process running that home's monitor program is ended.
 */
export async function stopMonitorOf(home) {
  const folder = join(home, "LumivorneStudio", "monitor");
  let pid = 0;
  try {
    pid = Number(readFileSync(join(folder, "monitor.pid"), "utf8"));
    if (!(pid > 0) || !readFileSync(`/proc/${pid}/cmdline`, "utf8").includes(folder)) return;
    process.kill(pid, "SIGKILL");
  } catch {
    return; // never started, or already gone
  }
  await waitFor(() => processGone(pid), 10000, `monitor ${pid} gone`);
}

/** Calls a back-end command from the page the way the UI does; answers { ok, value }. */
/** Calls a command from the page; answers whether it succeeded and the answer's text as the program sent it. */
export async function invokeText(driver, name, args) {
  return driver.executeAsyncScript(
    function (name, args, done) {
      window.__LV_IPC__
        .send(name, JSON.stringify(args ?? {}))
        .then((reply) => {
          // The reply is the JSON text [ok, answer]; the answer's own text is kept as it came.
          const ok = reply.startsWith("[true,");
          done({ ok, text: reply.slice(ok ? 6 : 7, -1) });
        })
        .catch((e) => done({ ok: false, text: JSON.stringify("send failed: " + e) }));
    },
    name,
    args ?? {},
  );
}

export async function invoke(driver, name, args) {
  const { ok, text } = await invokeText(driver, name, args);
  return { ok, value: text ? JSON.parse(text) : null };
}

/** Records the events named in the page's window.__lvEvents. */
export async function recordEvents(driver, names) {
  await driver.executeAsyncScript(
    function (names, done) {
      window.__lvEvents = window.__lvEvents || [];
      const b = window.__LV_IPC__;
      Promise.all(
        names.map((n) => {
          b.on(n, (p) => window.__lvEvents.push({ event: n, payload: p }));
          return b.send("plugin:event|listen", JSON.stringify({ event: n }));
        }),
      ).then(() => done(true));
    },
    names,
  );
}

export async function events(driver) {
  return driver.executeScript("return window.__lvEvents || []");
}

/** A page that re-rendered while the driver looked at it has not settled yet: the wait goes on. */
function notYetIfStale(e) {
  if (e?.name === "StaleElementReferenceError") return null;
  throw e;
}

/**
 * Every wait lasts at least this long before it gives up. A wait ends as soon as its condition holds; its
 * limit only decides when a test that has already gone wrong reports so. A step the page takes in a second
 * on an idle machine can take many on one that also builds and runs the sanitized tests.
 */
const LEAST_WAIT_MS = 15000;

/** Polls `fn` until it answers a truthy value, which it answers; fails after `ms` (at least LEAST_WAIT_MS). */
export async function waitFor(fn, ms = LEAST_WAIT_MS, what = "condition") {
  const end = Date.now() + Math.max(ms, LEAST_WAIT_MS);
  for (;;) {
    const v = await Promise.resolve().then(fn).catch(notYetIfStale);
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Set on the page while a settle is waited for; the page's script raises it when done.
const SETTLED_FLAG = "__lvSettled";

/**
 * Waits until the page of the driver's current window has settled: loaded, its fonts and images in, every
 * animation and transition that ends has ended, and two frames drawn since with none started anew. A
 * spinner's animation never ends and is not waited for; a hidden page shows nothing and is not waited on
 * at all. The page raises a flag and plain scripts poll for
 * it, so the wait never rests on the driver's handling of an asynchronous script's answer.
 */
export async function settle(driver, ms = 60000) {
  const token = `${Date.now()}-${Math.random()}`;
  await driver.executeScript(
    function (token, flag) {
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      const loading = () => [...document.images].filter((image) => !image.complete);
      // Reading the animations brings styles up to date, so a transition that a change set off is among them.
      const ending = () =>
        document
          .getAnimations()
          .filter((a) => (a.playState === "running" || a.pending) && Number.isFinite(a.effect?.getComputedTiming().endTime));
      const loaded = (image) =>
        new Promise((done) => {
          image.addEventListener("load", done, { once: true });
          image.addEventListener("error", done, { once: true });
        });
      const pageLoaded = () =>
        document.readyState === "complete" ? undefined : new Promise((done) => addEventListener("load", done, { once: true }));
      const step = (what) => (window[`${flag}Step`] = what);
      (async () => {
        while (document.visibilityState !== "hidden") {
          step("loading");
          await pageLoaded();
          step("fonts");
          await document.fonts.ready;
          step("images");
          await Promise.all(loading().map(loaded));
          const running = ending();
          step(`animations: ${running.map((a) => a.animationName ?? a.transitionProperty ?? a.id).join(", ")}`);
          await Promise.all(running.map((a) => a.finished.catch(() => undefined)));
          step("frames");
          await frame();
          await frame();
          if (document.fonts.status === "loaded" && !loading().length && !ending().length) break;
        }
        window[flag] = token;
      })();
    },
    token,
    SETTLED_FLAG,
  );
  try {
    await waitFor(() => driver.executeScript("return window[arguments[1]] === arguments[0]", token, SETTLED_FLAG), ms, "the page settled");
  } catch (error) {
    const step = await driver.executeScript("return window[arguments[0]]", `${SETTLED_FLAG}Step`).catch(() => "unknown");
    throw new Error(`${error.message}, still waiting on ${step}`);
  }
}

/** Saves a screenshot of the driver's current window once its page has settled; answers the file. */
export async function screenshot(driver, name) {
  await settle(driver);
  const png = await driver.takeScreenshot();
  const file = join(OUTPUT_DIR, name);
  writeFileSync(file, Buffer.from(png, "base64"));
  return file;
}

/**
 * Saves a screenshot of the settled page once one shows `rgb` ("rgb(r, g, b)", as getComputedStyle answers)
 * at (x, y): a loaded machine can hand out a frame from before the page's last change.
 */
export async function screenshotShowing(driver, name, { x, y, rgb }, ms = 60000) {
  await settle(driver, ms);
  const png = await waitFor(async () => {
    const shot = await driver.takeScreenshot();
    return pixelOf(Buffer.from(shot, "base64"), x, y) === rgb && shot;
  }, ms, `a frame with ${rgb} at ${x},${y}`);
  const file = join(OUTPUT_DIR, name);
  writeFileSync(file, Buffer.from(png, "base64"));
  return file;
}

/** The colour at (x, y) of an 8-bit RGB or RGBA PNG, as "rgb(r, g, b)". */
export function pixelOf(png, x, y) {
  const chunks = [];
  let width = 0;
  let channels = 0;
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    const type = png.toString("ascii", at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      channels = { 2: 3, 6: 4 }[data[9]];
      if (data[8] !== 8 || !channels) throw new Error("not an 8-bit RGB or RGBA PNG");
    }
    if (type === "IDAT") chunks.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  let previous = Buffer.alloc(stride);
  let row = previous;
  // Rows are filtered against the one above, so every row down to y is undone.
  for (let line = 0; line <= y; line++) {
    const filter = raw[line * (stride + 1)];
    const bytes = raw.subarray(line * (stride + 1) + 1, (line + 1) * (stride + 1));
    row = Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? row[i - channels] : 0;
      const up = previous[i];
      const corner = i >= channels ? previous[i - channels] : 0;
      const guess = left + up - corner;
      const [toLeft, toUp, toCorner] = [left, up, corner].map((v) => Math.abs(guess - v));
      const paeth = toLeft <= toUp && toLeft <= toCorner ? left : toUp <= toCorner ? up : corner;
      const add = [0, left, up, (left + up) >> 1, paeth][filter];
      row[i] = (bytes[i] + add) & 0xff;
    }
    previous = row;
  }
  const at = x * channels;
  return `rgb(${row[at]}, ${row[at + 1]}, ${row[at + 2]})`;
}

/** The process that `parent` started (the application under WebKitWebDriver). */
export function childPid(parent) {
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${d}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      if (ppid === parent) return Number(d);
    } catch {
      // gone
    }
  }
  return 0;
}

/** Windows of one application process that the X server shows, optionally by title. */
export function visibleWindows(pid, title = "Lumivorne Studio") {
  const args = ["search", "--all", "--onlyvisible", "--pid", String(pid)];
  if (title) args.push("--name", `^${title}$`);
  const r = spawnSync("xdotool", args, { encoding: "utf8" });
  return r.stdout.split("\n").filter(Boolean);
}

/** Asks the window manager to close an X window, as the close button does. */
export function closeWindow(windowId) {
  return spawnSync("wmctrl", ["-i", "-c", "0x" + Number(windowId).toString(16)]).status;
}

/**
 * Asks the window manager to close the main window, then the capsule, and answers once the application has
 * taken the first request, with whether the main window is still shown: the window manager hands both
 * requests on in the order asked, so the capsule's "floating_closed" comes after the main window's close.
 */
export async function closeMainWindowThenCapsule(driver, pid) {
  const closedSoFar = async () => (await events(driver)).filter((e) => e.event === "floating_closed").length;
  await recordEvents(driver, ["floating_closed"]);
  const before = await closedSoFar();
  const opened = await invoke(driver, "floating_toggle", { open: true, config: {} });
  if (!opened.ok || opened.value !== true) throw new Error(`the capsule did not open: ${JSON.stringify(opened)}`);
  const [capsule] = await waitFor(() => {
    const w = visibleWindows(pid, "Lumivorne");
    return w.length ? w : null;
  }, 10000, "the capsule's window");
  const [main] = visibleWindows(pid);
  if (!main || closeWindow(main) !== 0 || closeWindow(capsule) !== 0) throw new Error("the window manager took no close");
  await waitFor(async () => (await closedSoFar()) > before, 10000, "floating_closed");
  return (await invoke(driver, "main_window_visible")).value;
}
