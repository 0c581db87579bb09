// The application's windows as the X server and the window manager see them, and the whole screen.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { OUTPUT_DIR, settle, waitFor } from "./harness.mjs";

export function run(cmd, args) {
  const r = spawnSync(cmd, args, { encoding: "utf8" });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")}: ${r.stderr}`);
  return r.stdout;
}

/** The X window of one of the application's windows, found by its title. */
export function windowId(pid, title, { visible = true } = {}) {
  const args = ["search", "--all", "--pid", String(pid), "--name", `^${title}$`];
  if (visible) args.splice(1, 0, "--onlyvisible");
  const r = spawnSync("xdotool", args, { encoding: "utf8" });
  return r.stdout.split("\n").filter(Boolean)[0];
}

export function geometry(id) {
  const out = run("xwininfo", ["-id", id]);
  const field = (name) => Number(out.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  return {
    x: field("Absolute upper-left X"),
    y: field("Absolute upper-left Y"),
    width: field("Width"),
    height: field("Height"),
    depth: field("Depth"),
    mapped: /Map State: IsViewable/.test(out),
  };
}

export function wmState(id) {
  const out = run("xprop", ["-id", id, "_NET_WM_STATE"]);
  return out.includes("=") ? out.split("=")[1].split(",").map((s) => s.trim()) : [];
}

/** Points WebDriver at the page of one window, found by its role in the page address. */
export async function switchToPage(driver, role) {
  return waitFor(async () => {
    for (const handle of await driver.getAllWindowHandles()) {
      try {
        await driver.switchTo().window(handle);
        if ((await driver.getCurrentUrl()).endsWith(`?window=${role}`)) return handle;
      } catch {
        // a window that closed meanwhile
      }
    }
    return null;
  }, 10000, `the page of window ${role}`);
}

/**
 * A picture of the whole X screen, so transparency and placement show, once the page of every window the
 * screen shows has settled. The driver stays on the window it was on.
 */
export async function screenShot(driver, name) {
  const current = await driver.getWindowHandle();
  for (const handle of await driver.getAllWindowHandles()) {
    try {
      await driver.switchTo().window(handle);
    } catch {
      continue; // a window that closed meanwhile
    }
    await settle(driver);
  }
  await driver.switchTo().window(current);
  const file = join(OUTPUT_DIR, name);
  run("import", ["-window", "root", file]);
  return file;
}

/**
 * The pixels of one X window as its own contents hold them ({ width, height, rgb }): under a compositing
 * manager, what the window gives the compositor, whatever lies behind it on the screen.
 */
export function windowPixels(id) {
  const { width, height } = geometry(id);
  const r = spawnSync("import", ["-window", id, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  if (r.status !== 0 || r.stdout.length !== width * height * 3) throw new Error(`import -window ${id}: ${r.stderr}`);
  return { width, height, rgb: r.stdout };
}

/** The colour at (x, y) of windowPixels' picture, as "rgb(r, g, b)". */
export function colourAt({ width, rgb }, x, y) {
  const at = (Math.round(y) * width + Math.round(x)) * 3;
  return `rgb(${rgb[at]}, ${rgb[at + 1]}, ${rgb[at + 2]})`;
}
