// The program installed as a Linux desktop program: the layout `cmake --install` makes, without the test
// build's store seam, the desktop entry as desktop-file-validate reads it, and the installed program asking
// for X11 by itself.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import net from "node:net";
import { BUILD_DIR, TEST_APP, appEnv, freshHome, waitFor } from "./harness.mjs";

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];
let prefix;

before(() => {
  prefix = mkdtempSync(join(tmpdir(), "lv-install-"));
  const r = spawnSync("cmake", ["--install", BUILD_DIR, "--prefix", prefix], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stdout + r.stderr);
});
after(() => prefix && rmSync(prefix, { recursive: true, force: true }));

test("the install lays out the program, its files, the desktop entry, the icons and the udev rule", () => {
  for (const file of [
    "bin/lumivorne-studio",
    "share/lumivorne-studio/resources/monitor/linux",
    "share/applications/com.lumivorne.studio.desktop",
    "lib/udev/rules.d/70-lumivorne-keypad.rules",
    ...ICON_SIZES.map((s) => `share/icons/hicolor/${s}x${s}/apps/com.lumivorne.studio.png`),
  ]) {
    assert.ok(existsSync(join(prefix, file)), `${file} is installed`);
  }
  // The desktop files are not among the program's own resources.
  assert.ok(!existsSync(join(prefix, "share/lumivorne-studio/resources/desktop")));
  assert.ok(!existsSync(join(prefix, "share/lumivorne-studio/resources/udev")));
});

test("the installed program holds no test seam; the test build beside it does", () => {
  const installed = readFileSync(join(prefix, "bin/lumivorne-studio"));
  const testBuild = readFileSync(TEST_APP);
  for (const name of ["LUMIVORNE_TEST_STORE", "LUMIVORNE_TEST_MONITOR_BUNDLE", "LUMIVORNE_SINGLE_INSTANCE_SOCKET", "LUMIVORNE_DEVTOOLS", "--automation"]) {
    const seam = Buffer.from(name);
    assert.ok(testBuild.includes(seam), `the test build names ${name}`);
    assert.ok(!installed.includes(seam), `the installed program never reads ${name}`);
  }
});

test("the desktop entry passes desktop-file-validate and names the product, the icon and the window class", () => {
  const entry = join(prefix, "share/applications/com.lumivorne.studio.desktop");
  const r = spawnSync("desktop-file-validate", [entry], { encoding: "utf8" });
  assert.equal(r.status, 0, r.stdout + r.stderr);
  assert.equal(r.stdout + r.stderr, "", "no warnings or hints");
  const text = readFileSync(entry, "utf8");
  assert.match(text, /^Name=Lumivorne Studio$/m);
  assert.match(text, /^Icon=com\.lumivorne\.studio$/m);
  assert.match(text, /^Exec=lumivorne-studio$/m);
  assert.match(text, /^StartupWMClass=Lumivorne Studio$/m);
});

// A Wayland display that takes connections and never answers: a program that tried it would hang.
function silentWaylandDisplay(dir) {
  const path = join(dir, "wayland-silent");
  const held = [];
  const server = net.createServer((socket) => held.push(socket));
  return new Promise((res) => server.listen(path, () => res({ name: "wayland-silent", close: () => (held.forEach((s) => s.destroy()), server.close()) })));
}

test("the installed program asks for X11 itself, ignores a test store and its window has the entry's class", async () => {
  const home = freshHome();
  const runtime = mkdtempSync(join(tmpdir(), "lv-runtime-"));
  const wayland = await silentWaylandDisplay(runtime);
  // A store named the way only the test build listens to: with the seam, the start would be refused.
  const env = appEnv(home, {
    XDG_RUNTIME_DIR: runtime,
    WAYLAND_DISPLAY: wayland.name,
    XDG_SESSION_TYPE: "wayland",
    LUMIVORNE_TEST_STORE: "192.0.2.1:443",
  });
  delete env.GDK_BACKEND;
  const child = spawn(join(prefix, "bin/lumivorne-studio"), [], { env, stdio: "ignore" });
  try {
    const id = await waitFor(() => {
      const r = spawnSync("xdotool", ["search", "--onlyvisible", "--pid", String(child.pid)], { encoding: "utf8" });
      return r.stdout.split("\n").filter(Boolean)[0];
    }, 15000, "the main window on X11");
    const props = spawnSync("xprop", ["-id", id, "WM_CLASS"], { encoding: "utf8" }).stdout;
    assert.match(props, /WM_CLASS\(STRING\) = "[^"]+", "Lumivorne Studio"/);
  } finally {
    child.kill("SIGKILL");
    wayland.close();
    rmSync(runtime, { recursive: true, force: true });
  }
});
