// Idle memory of the application beside its floor, a bare GTK 3 + WebKitGTK 4.1 window loading one small
// page from a custom scheme, in the same run; both started plainly (no WebDriver), measured after the
// same settling time. PSS per process kind shows where the difference goes.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { APP, BUILD_DIR, appEnv, freshHome } from "../tests/e2e/harness.mjs";
import { processTree } from "./process-memory.mjs";
import { recordFigure } from "./figures.mjs";

const SETTLE_MS = 8000;
const BARE = join(BUILD_DIR, "bench/bare_webview");

async function idleTree(program) {
  const child = spawn(program, [], { env: appEnv(freshHome()), stdio: "ignore" });
  try {
    await new Promise((r) => setTimeout(r, SETTLE_MS));
    if (child.exitCode !== null) throw new Error(`${program} exited with ${child.exitCode}`);
    return processTree(child.pid);
  } finally {
    child.kill("SIGKILL");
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

const app = byKind(await idleTree(APP));
const bare = byKind(await idleTree(BARE));
const total = (kinds, key = "pssKiB") => [...kinds.values()].reduce((n, k) => n + k[key], 0);
const mib = (kib, width = 10) => (kib / 1024).toFixed(1).padStart(width);

console.log(`idle memory, PSS in MiB after ${SETTLE_MS / 1000} s (application beside a bare WebKitGTK window)`);
console.log(
  "process (count)".padEnd(28) + "app".padStart(10) + "anon".padStart(8) + "threads".padStart(9) +
    "bare".padStart(10) + "anon".padStart(8) + "threads".padStart(9),
);
for (const kind of new Set([...app.keys(), ...bare.keys()])) {
  const none = { count: 0, pssKiB: 0, anonKiB: 0, threads: 0 };
  const a = app.get(kind) ?? none;
  const b = bare.get(kind) ?? none;
  console.log(
    `${kind} (${a.count}, ${b.count})`.padEnd(28) + mib(a.pssKiB) + mib(a.anonKiB, 8) + String(a.threads).padStart(9) +
      mib(b.pssKiB) + mib(b.anonKiB, 8) + String(b.threads).padStart(9),
  );
}
console.log("total".padEnd(28) + mib(total(app)) + mib(total(app, "anonKiB"), 8) + "".padStart(9) + mib(total(bare)) + mib(total(bare, "anonKiB"), 8));
console.log(`ratio application / bare window: ${(total(app) / total(bare)).toFixed(2)}x (target at most 1.20x)`);
console.log(`anonymous memory alone: ${(total(app, "anonKiB") / total(bare, "anonKiB")).toFixed(2)}x`);
recordFigure("memory.app.mib", total(app) / 1024);
recordFigure("memory.bare.mib", total(bare) / 1024);
process.exit(0);
