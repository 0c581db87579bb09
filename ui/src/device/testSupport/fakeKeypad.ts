// An in-page keypad end for client tests: records every piece written, decodes the requests,
// and sends framed answers and notifications back on demand.
import { FrameDecoder, framePieces } from "../framing";
import { Request, Response, type DeepPartial, type Notification, type RequestResponse } from "../generated/studio";
import type { RpcTransport } from "../transport";

export interface FakeKeypad {
  transport: RpcTransport;
  pieces: Uint8Array[];
  requests: Request[];
  /** Resolves once `count` requests have arrived. */
  received(count: number): Promise<void>;
  answer(response: DeepPartial<RequestResponse> & { requestId: number }): void;
  notify(notification: DeepPartial<Notification>): void;
  sendRaw(bytes: Uint8Array): void;
  end(): void;
  /** Holds every write to the keypad until the returned function is called. */
  stall(): () => void;
  failWrites(error: unknown): void;
}

export function fakeKeypad(label = "fake keypad"): FakeKeypad {
  const pieces: Uint8Array[] = [];
  const requests: Request[] = [];
  const decoder = new FrameDecoder();
  let waiters: Array<() => void> = [];
  let gate: Promise<void> | undefined;
  let writeError: unknown;
  let incoming!: ReadableStreamDefaultController<Uint8Array>;
  let ended = false;

  const end = () => {
    if (ended) return;
    ended = true;
    try {
      incoming.close();
    } catch {
      // the client already cancelled its side
    }
  };
  const abortController = new AbortController();
  abortController.signal.addEventListener("abort", end, { once: true });

  const readable = new ReadableStream<Uint8Array>({ start: (c) => void (incoming = c) });
  const writable = new WritableStream<Uint8Array>({
    async write(piece) {
      if (gate) await gate;
      if (writeError !== undefined) throw writeError;
      pieces.push(piece.slice());
      for (const byte of piece) {
        const frame = decoder.push(byte);
        if (frame) {
          requests.push(Request.decode(frame));
          const ready = waiters;
          waiters = [];
          ready.forEach((w) => w());
        }
      }
    },
  });

  const sendResponse = (response: DeepPartial<Response>) => {
    for (const piece of framePieces(Response.encode(Response.fromPartial(response)).finish()))
      incoming.enqueue(piece.slice());
  };

  return {
    transport: { label, abortController, readable, writable },
    pieces,
    requests,
    async received(count) {
      while (requests.length < count) await new Promise<void>((r) => waiters.push(r));
    },
    answer: (requestResponse) => sendResponse({ requestResponse }),
    notify: (notification) => sendResponse({ notification }),
    sendRaw: (bytes) => incoming.enqueue(bytes),
    end,
    stall() {
      let release!: () => void;
      gate = new Promise<void>((r) => (release = r));
      return () => {
        gate = undefined;
        release();
      };
    },
    failWrites(error) {
      writeError = error;
    },
  };
}
