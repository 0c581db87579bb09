// Starts a fixture program of the end-to-end tests that speaks in lines (the Bluetooth LE keypad).
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

/**
 * Starts a fixture program that speaks in lines: answers { first, waitFor(line), send(command), ask(command, line),
 * exited, log, stop() }
 * once it printed a line matching `ready`. `quiet` drops its diagnostics: a caller that blocks its event loop
 * would otherwise stall it on a full pipe.
 */
export async function startLineFixture(program, args, ready, { quiet = false } = {}) {
  const proc = spawn("/usr/bin/python3", [program, ...args], { stdio: ["pipe", "pipe", quiet ? "ignore" : "pipe"] });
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
  // Only lines printed from `since` on count; by default every line so far does.
  const waitFor = (wanted, ms = 15000, since = 0) =>
    new Promise((done, fail) => {
      const match = (line) => (typeof wanted === "string" ? line === wanted : wanted.test(line));
      const earlier = seen.slice(since).find(match);
      if (earlier) return done(earlier);
      const timer = setTimeout(() => fail(new Error(`${program} never printed ${wanted}\n${log}`)), ms);
      waiters.push({ match, done: (line) => (clearTimeout(timer), done(line)) });
    });
  const first = await Promise.race([
    waitFor(ready, 15000),
    exited.then((code) => Promise.reject(new Error(`${program} exited with ${code}: ${log}`))),
  ]);
  return {
    first,
    exited,
    log: () => log,
    /** Every line printed so far on standard output. */
    lines: () => [...seen],
    send: (command) => proc.stdin.write(`${command}\n`),
    waitFor,
    /** Sends `command` and answers the first line after it that matches `wanted`. */
    ask: (command, wanted, ms = 5000) => {
      const since = seen.length;
      proc.stdin.write(`${command}\n`);
      return waitFor(wanted, ms, since);
    },
    stop: async () => {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill("SIGTERM");
      await exited;
    },
  };
}

