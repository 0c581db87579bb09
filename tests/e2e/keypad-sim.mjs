// Starts the keypad simulator on a pseudo-terminal for the end-to-end tests and benchmarks.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { resolve } from "node:path";

const SIM = resolve(import.meta.dirname, "../fixtures/keypad-sim/keypad_sim.py");

/**
 * Answers { path, send(command), waitFor(line), exited, stop() } once the port exists.
 * `quiet` drops its diagnostics: a caller that blocks its event loop would otherwise stall it on a full pipe.
 */
export async function startSimulator(args = [], { quiet = false } = {}) {
  const proc = spawn("/usr/bin/python3", [SIM, ...args], { stdio: ["pipe", "pipe", quiet ? "ignore" : "pipe"] });
  let log = "";
  proc.stderr?.on("data", (d) => (log += d));
  const lines = createInterface({ input: proc.stdout });
  const seen = [];
  const waiters = [];
  lines.on("line", (line) => {
    seen.push(line);
    for (const w of [...waiters]) if (w.match(line)) waiters.splice(waiters.indexOf(w), 1), w.done(line);
  });
  const exited = new Promise((done) => proc.once("exit", (code) => done(code)));
  const waitFor = (wanted, ms = 5000) =>
    new Promise((done, fail) => {
      const match = (line) => (typeof wanted === "string" ? line === wanted : wanted.test(line));
      const earlier = seen.find(match);
      if (earlier) return done(earlier);
      const timer = setTimeout(() => fail(new Error(`simulator never printed ${wanted}\n${log}`)), ms);
      waiters.push({ match, done: (line) => (clearTimeout(timer), done(line)) });
    });
  const path = await Promise.race([
    waitFor(/^\/dev\//, 15000),
    exited.then((code) => Promise.reject(new Error(`simulator exited with ${code}: ${log}`))),
  ]);
  return {
    path,
    exited,
    log: () => log,
    /** Every line printed so far on standard output. */
    lines: () => [...seen],
    send: (command) => proc.stdin.write(`${command}\n`),
    waitFor,
    /** The simulator's state as its next `dump` prints it. */
    dump: () =>
      new Promise((done, fail) => {
        const timer = setTimeout(() => fail(new Error(`simulator printed no state\n${log}`)), 5000);
        waiters.push({ match: (line) => line.startsWith("{"), done: (line) => (clearTimeout(timer), done(JSON.parse(line))) });
        proc.stdin.write("dump\n");
      }),
    stop: async () => {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      await exited;
    },
  };
}
