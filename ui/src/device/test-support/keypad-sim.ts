// Starts the keypad simulator on a pseudo-terminal and opens its port as an RpcTransport.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { closeSync, constants, openSync, write } from "node:fs";
import { resolve } from "node:path";
import { ReadStream } from "node:tty";
import type { RpcTransport } from "../transport";

export const SIMULATOR = resolve(process.cwd(), "..", "tests", "fixtures", "keypad-sim", "keypad_sim.py");

export interface RunningSimulator {
  ports: string[];
  process: ChildProcessWithoutNullStreams;
  stdoutLines: string[];
  /** What the simulator has logged so far. */
  stderr(): string;
  /** Sends one control command and waits for its "ok" line. */
  command(line: string): Promise<void>;
  stop(): Promise<void>;
}

export async function startSimulator(args: string[] = [], portCount = args.includes("--monitor-port") ? 2 : 1): Promise<RunningSimulator> {
  const child = spawn("/usr/bin/python3", [SIMULATOR, ...args], { stdio: ["pipe", "pipe", "pipe"] });
  const stdoutLines: string[] = [];
  const lineWaiters: Array<() => void> = [];
  let partial = "";
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  child.stdout.on("data", (d: Buffer) => {
    partial += d.toString("utf8");
    const lines = partial.split("\n");
    partial = lines.pop()!;
    stdoutLines.push(...lines);
    lineWaiters.splice(0).forEach((w) => w());
  });
  const exited = new Promise<void>((r) => child.once("exit", () => r()));

  const waitFor = async (test: () => boolean, what: string) => {
    const deadline = Date.now() + 10000;
    while (!test()) {
      if (child.exitCode !== null) throw new Error(`simulator exited while waiting for ${what}: ${stderr}`);
      if (Date.now() > deadline) throw new Error(`simulator gave no ${what}: ${stderr}`);
      await new Promise<void>((r) => {
        lineWaiters.push(r);
        setTimeout(r, 50);
      });
    }
  };
  await waitFor(() => stdoutLines.length >= portCount, "port path");

  return {
    ports: stdoutLines.slice(0, portCount),
    process: child,
    stdoutLines,
    stderr: () => stderr,
    async command(line) {
      const word = line.split(" ")[0];
      const before = stdoutLines.filter((l) => l === `ok ${word}`).length;
      child.stdin.write(`${line}\n`);
      await waitFor(() => stdoutLines.filter((l) => l === `ok ${word}`).length > before, `ok ${word}`);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      await exited;
    },
  };
}

/** What the back end's serial connection does, in-process: port bytes in, chunks out as single writes. */
export function openPtyTransport(path: string, label = path): RpcTransport & { chunks: Uint8Array[] } {
  const readFd = openSync(path, constants.O_RDWR | constants.O_NOCTTY);
  const writeFd = openSync(path, constants.O_RDWR | constants.O_NOCTTY);
  const input = new ReadStream(readFd);
  const abortController = new AbortController();
  const chunks: Uint8Array[] = [];
  let closed = false;
  let controller!: ReadableStreamDefaultController<Uint8Array>;

  const finish = () => {
    if (closed) return;
    closed = true;
    // The tty stream reads through a descriptor of its own; the one it was given stays ours to close.
    input.destroy();
    for (const fd of [readFd, writeFd]) {
      try {
        closeSync(fd);
      } catch {
        // already gone with the hang-up
      }
    }
    try {
      controller.close();
    } catch {
      // the reader already cancelled
    }
  };

  const readable = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
      input.on("data", (data: Buffer) => {
        chunks.push(new Uint8Array(data));
        if (!closed) controller.enqueue(new Uint8Array(data));
      });
      // A hang-up shows as EIO on the port: the keypad is gone, so the stream ends.
      input.on("error", finish);
      input.on("end", finish);
    },
    cancel: finish,
  });
  const writable = new WritableStream<Uint8Array>({
    write: (chunk) =>
      new Promise<void>((ok, fail) => {
        if (chunk.length === 0) return ok();
        write(writeFd, chunk, (err) => (err ? fail(err) : ok()));
      }),
  });
  abortController.signal.addEventListener("abort", finish, { once: true });
  return { label, abortController, readable, writable, chunks };
}
