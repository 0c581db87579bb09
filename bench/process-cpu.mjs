// CPU time of processes, read from the tick counts in /proc: percent of one core over a stretch of time.
import { readFileSync } from "node:fs";
import { processTree } from "./process-memory.mjs";

const TICKS_PER_SECOND = 100;

function cpuTicks(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

/** Percent of one core each process used over the next `ms`. */
export async function cpuOver(pids, ms) {
  const start = pids.map(cpuTicks);
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, ms));
  const seconds = (performance.now() - t0) / 1000;
  return pids.map((pid, i) => ((cpuTicks(pid) - start[i]) / TICKS_PER_SECOND / seconds) * 100);
}

/** The web processes the application `pid` started, in the order they were started. */
export const webProcesses = (pid) =>
  processTree(pid)
    .filter((p) => p.name.startsWith("WebKitWebProces"))
    .map((p) => p.pid);
