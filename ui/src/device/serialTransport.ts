// The keypad over the back end's serial connection: bytes out through transport_send_data,
// bytes in through the "connection_data" event, the end through "connection_disconnected".
import { invoke, listen } from "../toolkit/ipc";
import type { RpcTransport } from "./transport";

export const FAILED_TO_CONNECT_TEXT = "Failed to connect";
const ID_BYTES = 8;

interface ConnectionData {
  connectionId: number;
  data: number[];
}

interface ConnectionDisconnected {
  connectionId: number;
}

/** Body of one transport_send_data call: the connection id (u64 little-endian), then the chunk. */
export function sendDataBody(connectionId: number, chunk: Uint8Array): Uint8Array {
  const body = new Uint8Array(ID_BYTES + chunk.length);
  const view = new DataView(body.buffer);
  view.setUint32(0, connectionId % 2 ** 32, true);
  view.setUint32(4, Math.floor(connectionId / 2 ** 32), true);
  body.set(chunk, ID_BYTES);
  return body;
}

function refusalToError(reason: unknown): unknown {
  // The back end refuses a send with a null error value; a stream failure needs a readable reason.
  return reason === null || reason === undefined ? new Error("transport_send_data refused") : reason;
}

/**
 * Events are buffered from before serial_connect answers, so bytes the keypad sends at once are
 * not lost; they are matched once the connection id is known. A data event counts as taken (the
 * back end holds the keypad back while too many are not) once its bytes are queued with room to spare.
 */
class ConnectionEvents {
  private connectionId: number | null = null;
  private early: Array<() => void> = [];
  private offs: Array<() => void> = [];

  constructor(
    private readonly onData: (data: number[]) => Promise<void>,
    private readonly onDisconnected: () => void,
  ) {}

  async start(): Promise<void> {
    const offData = await listen<ConnectionData>("connection_data", ({ payload }) =>
      this.route(payload.connectionId, () => this.onData(payload.data)),
    );
    this.offs.push(offData);
    const offGone = await listen<ConnectionDisconnected>("connection_disconnected", ({ payload }) =>
      this.route(payload.connectionId, () => this.onDisconnected()),
    );
    this.offs.push(offGone);
  }

  /** Sets the id and replays what arrived for it meanwhile, in order. */
  bind(connectionId: number): void {
    this.connectionId = connectionId;
    const early = this.early;
    this.early = [];
    for (const replay of early) replay();
  }

  stop(): void {
    for (const off of this.offs.splice(0)) off();
    this.early = [];
  }

  private route(connectionId: number, deliver: () => Promise<void> | void): Promise<void> | void {
    if (this.connectionId === null) {
      return new Promise<void>((taken) => this.early.push(() => taken(this.route(connectionId, deliver))));
    } else if (connectionId === this.connectionId) {
      return deliver();
    }
  }
}

/** Chunks not yet read beyond which an append waits for the reader. */
const INCOMING_ROOM = 16;

/** Passes keypad bytes to `readable` in event order. */
class IncomingBytes {
  private controller!: ReadableStreamDefaultController<Uint8Array>;
  private waitingForRoom: Array<() => void> = [];
  private ended = false;
  readonly readable = new ReadableStream<Uint8Array>(
    {
      start: (controller) => {
        this.controller = controller;
      },
      pull: () => this.wakeWaiting(),
      cancel: () => {
        this.ended = true;
        this.wakeWaiting();
      },
    },
    new CountQueuingStrategy({ highWaterMark: INCOMING_ROOM }),
  );

  /** Queues the bytes; settles once the stream has room for more. */
  append(data: number[]): Promise<void> {
    if (this.ended) return Promise.resolve();
    this.controller.enqueue(Uint8Array.from(data));
    if ((this.controller.desiredSize ?? 0) > 0) return Promise.resolve();
    return new Promise((resolve) => this.waitingForRoom.push(resolve));
  }

  /** Ends the stream after every chunk appended before. */
  close(): void {
    if (this.ended) return;
    this.ended = true;
    this.controller.close();
    this.wakeWaiting();
  }

  private wakeWaiting(): void {
    for (const wake of this.waitingForRoom.splice(0)) wake();
  }
}

/** `connectCommand` names the back end's connect; its connection uses the same relay and events. */
export async function connect(
  device: { id: string; label: string },
  connectCommand: "serial_connect" | "gatt_connect" = "serial_connect",
): Promise<RpcTransport> {
  await invoke("transport_close").catch(() => undefined);

  const incoming = new IncomingBytes();
  const events = new ConnectionEvents(
    (data) => incoming.append(data),
    () => {
      events.stop();
      incoming.close();
    },
  );
  await events.start();

  let connectionId: number;
  try {
    const answer = await invoke<number | null>(connectCommand, device as unknown as Record<string, unknown>);
    if (!answer) throw new Error(FAILED_TO_CONNECT_TEXT);
    connectionId = answer;
  } catch (e) {
    events.stop();
    throw typeof e === "string" ? new Error(e) : e;
  }

  const abortController = new AbortController();
  const writable = new WritableStream<Uint8Array>({
    async write(chunk) {
      try {
        await invoke("transport_send_data", sendDataBody(connectionId, chunk));
      } catch (e) {
        throw refusalToError(e);
      }
    },
  });

  const onAbort = () => {
    events.stop();
    void invoke("transport_close", { connectionId })
      .catch(() => undefined)
      .finally(() => incoming.close());
  };
  abortController.signal.addEventListener("abort", onAbort, { once: true });

  events.bind(connectionId);
  return { label: device.label, abortController, readable: incoming.readable, writable };
}
