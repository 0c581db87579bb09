// Idle memory of the application beside its floor, a bare GTK 3 + WebKitGTK 4.1 window loading one small
// page from a custom scheme, in the same run; both started plainly (no WebDriver), measured after the
// same settling time. The application is measured again after its main window is closed to the tray, as a
// user leaves it running all day, and the bare window once more with the application's built pages (what
// the pages alone cost, without the application around them). PSS per process kind shows where the
// difference goes. PSS shares a library's pages among every process that maps them, so the figures hold
// only while no other WebKit program runs on the machine: the bench refuses to measure beside one.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { BUILD_DIR, TEST_APP, appEnv, closeWindow, freshHome, processGone, visibleWindows } from "../tests/e2e/harness.mjs";
import { otherWebKitProcesses, processTree } from "./process-memory.mjs";
import { fullOrShort, recordFigure } from "./figures.mjs";

const SETTLE_MS = fullOrShort(8000, 1000);
const BARE = join(BUILD_DIR, "bench/bare_webview");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(condition, what, ms = 10000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
    const value = condition();
    if (value) return value;
  }
  throw new Error(`timed out waiting for ${what}`);
}

class Refused extends Error {}

/** Refuses the run while a WebKit process that is not this bench's own runs. */
function alone() {
  const others = otherWebKitProcesses();
  if (others.length)
    throw new Refused(
      `idle memory not measured: other WebKit processes run on this machine (${others.map((p) => `${p.name} ${p.pid}`).join(", ")}). ` +
        "PSS shares a library's pages among every process that maps them, so beside them the figures read low; " +
        "run this bench when no other WebKit program runs.",
    );
}

/** A tree measured with nothing else of WebKit running, before and after the reading. */
function measuredAlone(pid) {
  alone();
  const tree = processTree(pid);
  alone();
  return tree;
}

// The tree once settled with its window shown and, when asked, once more after the window manager's close.
// Each run ends with its whole tree gone, so that the next one finds no process of it left over.
async function idleTrees(program, { args = [], hideToTray = false } = {}) {
  const child = spawn(program, args, { env: appEnv(freshHome()), stdio: "ignore" });
  try {
    await sleep(SETTLE_MS);
    if (child.exitCode !== null) throw new Error(`${program} exited with ${child.exitCode}`);
    const shown = measuredAlone(child.pid);
    if (!hideToTray) return { shown };
    const [win] = await until(() => visibleWindows(child.pid).length && visibleWindows(child.pid), "the main window");
    closeWindow(win);
    await until(() => visibleWindows(child.pid).length === 0, "the main window to hide");
    await sleep(SETTLE_MS);
    if (child.exitCode !== null) throw new Error(`${program} exited with ${child.exitCode} once hidden`);
    return { shown, hidden: measuredAlone(child.pid) };
  } finally {
    const tree = processTree(child.pid).map((p) => p.pid);
    child.kill("SIGKILL");
    await until(() => tree.every(processGone), `${program}'s processes to end`);
  }
}

// The root is the UI process; its helpers are grouped by program name.
function byKind(tree) {
  const kinds = new Map();
  for (const [i, p] of tree.entries()) {
    const kind = i === 0 ? "UI process" : p.name;
    const k = kinds.get(kind) ?? { count: 0, pssKiB: 0, anonKiB: 0, threads: 0 };
    kinds.set(kind, {
      count: k.count + 1,
      pssKiB: k.pssKiB + p.pssKiB,
      anonKiB: k.anonKiB + p.anonKiB,
      threads: k.threads + p.threads,
    });
  }
  return kinds;
}

let appTrees, bareTrees, pageTrees;
try {
  alone();
  appTrees = await idleTrees(TEST_APP, { hideToTray: true });
  bareTrees = await idleTrees(BARE);
  pageTrees = await idleTrees(BARE, { args: ["--page-dir", join(BUILD_DIR, "ui-dist")] });
} catch (error) {
  if (!(error instanceof Refused)) throw error;
  console.log(error.message);
  process.exit(0);
}
const app = byKind(appTrees.shown);
const hidden = byKind(appTrees.hidden);
const bare = byKind(bareTrees.shown);
const pages = byKind(pageTrees.shown);
const runs = [app, hidden, bare, pages];
const total = (kinds, key = "pssKiB") => [...kinds.values()].reduce((n, k) => n + k[key], 0);
const mib = (kib, width = 10) => (kib / 1024).toFixed(1).padStart(width);
const none = { count: 0, pssKiB: 0, anonKiB: 0, threads: 0 };
const columns = (k) => mib(k.pssKiB) + mib(k.anonKiB, 8) + String(k.threads).padStart(9);
const totals = (kinds) => mib(total(kinds)) + mib(total(kinds, "anonKiB"), 8) + "".padStart(9);

console.log(
  `idle memory, PSS in MiB after ${SETTLE_MS / 1000} s (application shown, hidden to the tray; ` +
    "bare WebKitGTK window with a small page, with the application's pages)",
);
console.log(
  "process (count)".padEnd(28) +
    ["app", "hidden", "bare", "pages"].map((c) => c.padStart(10) + "anon".padStart(8) + "threads".padStart(9)).join(""),
);
for (const kind of new Set(runs.flatMap((kinds) => [...kinds.keys()]))) {
  const row = runs.map((kinds) => kinds.get(kind) ?? none);
  console.log(`${kind} (${row.map((k) => k.count).join(", ")})`.padEnd(28) + row.map(columns).join(""));
}
console.log("total".padEnd(28) + runs.map(totals).join(""));
console.log(`ratio application / bare window: ${(total(app) / total(bare)).toFixed(2)}x (target at most 1.20x)`);
console.log(`ratio application hidden to the tray / bare window: ${(total(hidden) / total(bare)).toFixed(2)}x (target at most 1.20x)`);
console.log(`anonymous memory alone: ${(total(app, "anonKiB") / total(bare, "anonKiB")).toFixed(2)}x shown, ` +
  `${(total(hidden, "anonKiB") / total(bare, "anonKiB")).toFixed(2)}x hidden`);
console.log(`the application's pages alone in the bare window: ${(total(pages) / total(bare)).toFixed(2)}x, ` +
  `anonymous ${(total(pages, "anonKiB") / total(bare, "anonKiB")).toFixed(2)}x`);
recordFigure("memory.app.mib", total(app) / 1024);
recordFigure("memory.hidden.mib", total(hidden) / 1024);
recordFigure("memory.bare.mib", total(bare) / 1024);
recordFigure("memory.pages.mib", total(pages) / 1024);
process.exit(0);
