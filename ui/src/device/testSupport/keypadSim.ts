// Opens a port of the keypad simulator as an RpcTransport.
import { closeSync, constants, openSync, write } from "node:fs";
import { ReadStream } from "node:tty";
import type { RpcTransport } from "../transport";

export { startSimulator, type RunningSimulator } from "../../../../tests/fixtures/keypad-sim/launch.mjs";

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
