// Proportional set size (shared pages split between the processes that map them) of a process and of
// every process it started, read from /proc.
import { readFileSync, readdirSync } from "node:fs";

function rollupKiB(pid, field) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(new RegExp(`^${field}:\\s+(\\d+)`, "m"));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

export const pssKiB = (pid) => rollupKiB(pid, "Pss");
// The anonymous part (heaps, JS and GPU buffers) is the process's own; the rest is mostly shared library
// pages, whose share moves with whatever else on the machine maps the same libraries.
export const pssAnonKiB = (pid) => rollupKiB(pid, "Pss_Anon");

function field(pid, name) {
  try {
    return readFileSync(`/proc/${pid}/status`, "utf8").match(new RegExp(`^${name}:\\s+(.*)$`, "m"))?.[1] ?? "";
  } catch {
    return "";
  }
}

/** Every process's parent: Map(pid -> ppid). */
function parents() {
  const parent = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      parent.set(Number(d), Number(readFileSync(`/proc/${d}/stat`, "utf8").split(") ")[1].split(" ")[1]));
    } catch {
      // gone
    }
  }
  return parent;
}

/** The pids of a process and its descendants. */
function descendants(rootPid, parent = parents()) {
  const children = new Map();
  for (const [pid, ppid] of parent) children.set(ppid, [...(children.get(ppid) ?? []), pid]);
  const found = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    found.push(pid);
    stack.push(...(children.get(pid) ?? []));
  }
  return found;
}

/** The process and its descendants: [{ pid, name, pssKiB, anonKiB, threads }]. */
export function processTree(rootPid) {
  return descendants(rootPid).map((pid) => ({
    pid,
    name: field(pid, "Name"),
    pssKiB: pssKiB(pid),
    anonKiB: pssAnonKiB(pid),
    threads: Number(field(pid, "Threads")),
  }));
}

const programName = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0].split("/").at(-1);
  } catch {
    return "";
  }
};

/**
 * WebKit's helper processes (web, network, GPU) that are not among `ownRoot`'s descendants: they map the
 * same libraries, so while they run a PSS figure takes only a share of those pages. Answers [{ pid, name }].
 */
export function otherWebKitProcesses(ownRoot = process.pid) {
  const parent = parents();
  const own = new Set(descendants(ownRoot, parent));
  return [...parent.keys()]
    .filter((pid) => !own.has(pid))
    .map((pid) => ({ pid, name: programName(pid) }))
    .filter(({ name }) => /^WebKit\w*Process$/.test(name));
}

export const treePssKiB = (rootPid) => processTree(rootPid).reduce((n, p) => n + p.pssKiB, 0);
