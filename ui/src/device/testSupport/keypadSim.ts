// Opens a port of the keypad simulator as an RpcTransport.
import type { RpcTransport } from "../transport";
import { openPtyPort } from "./ptyPort";

export { startSimulator, type RunningSimulator } from "../../../../tests/fixtures/keypad-sim/launch.mjs";

/** What the back end's serial connection does, in-process: port bytes in, chunks out as single writes. */
export function openPtyTransport(path: string, label = path): RpcTransport & { chunks: Uint8Array[] } {
  const port = openPtyPort(path);
  const { input } = port;
  const abortController = new AbortController();
  const chunks: Uint8Array[] = [];
  let closed = false;
  let controller!: ReadableStreamDefaultController<Uint8Array>;

  const finish = () => {
    if (closed) return;
    closed = true;
    port.close();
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
    write: (chunk) => (chunk.length === 0 ? Promise.resolve() : port.write(chunk)),
  });
  abortController.signal.addEventListener("abort", finish, { once: true });
  return { label, abortController, readable, writable, chunks };
}
