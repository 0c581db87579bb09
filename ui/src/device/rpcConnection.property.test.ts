// @vitest-environment node
// The keypad's answers decoded from generated frames: every frame is read as one envelope, a frame that
// does not decode is skipped, notifications come out in order, and a waiting call ends with a matched
// answer or one of the client's own errors, never a stray exception.
import fc from "fast-check";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { call_rpc } from "./callRpc";
import { framePieces } from "./framing";
import { Response, type Notification, type RequestResponse } from "./generated/studio";
import { create_rpc_connection } from "./rpcConnection";
import { MetaError, NO_RESPONSE_TEXT, NoResponseError } from "./rpcErrors";
import { fakeKeypad } from "./testSupport/fakeKeypad";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

beforeAll(() => {
  for (const level of ["debug", "error", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterAll(() => vi.restoreAllMocks());

async function readAll<T>(readable: ReadableStream<T>): Promise<T[]> {
  const out: T[] = [];
  for (const reader = readable.getReader(); ;) {
    const { value, done } = await reader.read();
    if (done) return out;
    out.push(value);
  }
}

/** The envelope a frame holds, or nothing when it does not decode (then only with an Error). */
function envelopeOf(frame: Uint8Array): Response | undefined {
  try {
    return Response.decode(frame);
  } catch (e) {
    expect(e).toBeInstanceOf(Error);
    return undefined;
  }
}

// Short payloads, often starting like a real envelope (field 1 or 2, length-delimited).
const payload = fc.oneof(
  fc.uint8Array({ maxLength: 48 }),
  fc
    .tuple(fc.constantFrom(0x0a, 0x12), fc.uint8Array({ maxLength: 48 }))
    .map(([tag, rest]) => Uint8Array.of(tag, rest.length, ...rest)),
);

describe("decoding the keypad's answers", () => {
  it("never raises anything but an Error on any bytes", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 200 }), (bytes) => void envelopeOf(bytes)),
      { numRuns: 250 },
    );
  });

  it("reads frames as envelopes one by one, whatever they hold", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(payload, { maxLength: 10 }), async (frames) => {
        const keypad = fakeKeypad();
        const conn = create_rpc_connection(keypad.transport);
        const call = call_rpc(conn, { core: { getDeviceInfo: true } }).then(
          (answer) => ({ answer }),
          (error: unknown) => ({ error }),
        );
        await keypad.received(1);

        const notifications: Notification[] = [];
        let answer: RequestResponse | undefined;
        for (const frame of frames) {
          const envelope = envelopeOf(frame);
          if (envelope?.requestResponse)
            answer ??= envelope.requestResponse.requestId === 0 ? envelope.requestResponse : undefined;
          else if (envelope?.notification) notifications.push(envelope.notification);
          for (const piece of framePieces(frame)) keypad.sendRaw(piece.slice());
        }
        keypad.end();

        expect(await readAll(conn.notification_readable)).toEqual(notifications);
        const settled = await call;
        if (answer === undefined) {
          expect("error" in settled && (settled.error as Error).message).toBe(NO_RESPONSE_TEXT);
        } else if (answer.meta?.noResponse === true) {
          expect("error" in settled && settled.error).toBeInstanceOf(NoResponseError);
        } else if (answer.meta?.simpleError !== undefined) {
          expect("error" in settled && settled.error).toBeInstanceOf(MetaError);
        } else {
          expect(settled).toEqual({ answer });
        }
      }),
      { numRuns: 50 },
    );
  });
});
