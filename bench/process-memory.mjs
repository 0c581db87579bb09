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

/** The process and its descendants: [{ pid, name, pssKiB, anonKiB, threads }]. */
export function processTree(rootPid) {
  const children = new Map();
  for (const d of readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${d}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch {
      // gone
    }
  }
  const tree = [];
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    tree.push({
      pid,
      name: field(pid, "Name"),
      pssKiB: pssKiB(pid),
      anonKiB: pssAnonKiB(pid),
      threads: Number(field(pid, "Threads")),
    });
    stack.push(...(children.get(pid) ?? []));
  }
  return tree;
}

export const treePssKiB = (rootPid) => processTree(rootPid).reduce((n, p) => n + p.pssKiB, 0);
