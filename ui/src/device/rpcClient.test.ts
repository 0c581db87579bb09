import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { call_rpc } from "./callRpc";
import { framePieces } from "./framing";
import { Request, core_LockState, meta_ErrorConditions } from "./generated/studio";
import { create_rpc_connection, type RpcConnection } from "./rpcConnection";
import { MetaError, NoResponseError, RpcTimeoutError } from "./rpcErrors";
import { fakeKeypad, type FakeKeypad } from "./testSupport/fakeKeypad";
import { bytes, hex } from "./testSupport/streams";

const GET_INFO = { core: { getDeviceInfo: true } };
const deviceInfo = (requestId: number) => ({
  requestId,
  core: {
    getDeviceInfo: {
      name: "Zarvi Q.1",
      serialNumber: new Uint8Array([1]),
      version: "2.3.0",
      batteryLevel: 80,
      batteryValid: true,
    },
  },
});

let keypad: FakeKeypad;
let conn: RpcConnection;

beforeEach(() => {
  vi.useFakeTimers();
  for (const level of ["debug", "error", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  keypad = fakeKeypad();
  conn = create_rpc_connection(keypad.transport);
});

afterEach(async () => {
  keypad.end();
  await vi.advanceTimersByTimeAsync(0);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Settles a promise into a comparable record without letting it go unhandled. */
function outcome<T>(promise: Promise<T>) {
  const state: { value?: T; error?: unknown; settled: boolean } = { settled: false };
  promise.then(
    (value) => Object.assign(state, { value, settled: true }),
    (error) => Object.assign(state, { error, settled: true }),
  );
  return state;
}

describe("request ids and wire form", () => {
  it("sends the first call with id 0 as a frame without a request-id field, piece by piece", async () => {
    const call = call_rpc(conn, GET_INFO);
    await keypad.received(1);
    const expected = framePieces(Request.encode({ requestId: 0, ...GET_INFO }).finish());
    expect(keypad.pieces.map(hex)).toEqual(expected.map(hex));
    expect(keypad.pieces.map(hex)).toEqual(["ab", "1a 02 08 01", "ad"]);
    // an answer without a request-id field matches id 0
    keypad.sendRaw(bytes("ab 0a 0d 1a 0b 0a 09 0a 07 4b 65 79 70 61 64 31 ad"));
    await expect(call).resolves.toMatchObject({ requestId: 0, core: { getDeviceInfo: { name: "Keypad1" } } });
  });

  it("skips ids still pending and wraps at 2^32", async () => {
    void call_rpc(conn, GET_INFO).catch(() => undefined);
    void call_rpc(conn, GET_INFO).catch(() => undefined);
    conn.current_request = 2 ** 32;
    void call_rpc(conn, GET_INFO).catch(() => undefined);
    conn.current_request = 2 ** 32 - 1;
    void call_rpc(conn, GET_INFO).catch(() => undefined);
    void call_rpc(conn, GET_INFO).catch(() => undefined);
    await keypad.received(5);
    expect(keypad.requests.map((r) => r.requestId)).toEqual([0, 1, 2, 4294967295, 3]);
    expect(conn.current_request).toBe(2 ** 32 + 4);
  });

  it("matches answers by id in whatever order they come", async () => {
    const first = call_rpc(conn, GET_INFO);
    const second = call_rpc(conn, { keymap: { checkUnsavedChanges: true } });
    await keypad.received(2);
    keypad.answer({ requestId: 1, keymap: { checkUnsavedChanges: true } });
    keypad.answer(deviceInfo(0));
    await expect(second).resolves.toMatchObject({ keymap: { checkUnsavedChanges: true } });
    await expect(first).resolves.toMatchObject({ core: { getDeviceInfo: { batteryLevel: 80 } } });
  });

  it("refuses a connection it did not make", async () => {
    const stranger = { ...conn };
    await expect(call_rpc(stranger, GET_INFO)).rejects.toThrow("Invalid RPC connection");
  });
});

describe("time-outs", () => {
  it.each([
    ["no options", undefined, 20000],
    ["timeoutMs 6000", { timeoutMs: 6000 }, 6000],
    ["timeoutMs 30000", { timeoutMs: 30000 }, 30000],
    ["timeoutMs 1000", { timeoutMs: 1000 }, 5000],
    ["options without timeoutMs", {}, 5000],
  ])("%s gives up after %s ms", async (_name, options, ms) => {
    const state = outcome(call_rpc(conn, GET_INFO, options));
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(state.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.error).toBeInstanceOf(RpcTimeoutError);
    expect((state.error as Error).message).toBe("RPC timeout");
  });

  it("drops an answer that comes after its call timed out, and goes on", async () => {
    const late = outcome(call_rpc(conn, GET_INFO, {}));
    await vi.advanceTimersByTimeAsync(5000);
    keypad.answer(deviceInfo(0));
    const next = call_rpc(conn, GET_INFO);
    await keypad.received(2);
    keypad.answer(deviceInfo(1));
    await expect(next).resolves.toMatchObject({ requestId: 1 });
    expect((late.error as Error).message).toBe("RPC timeout");
  });

  it("fails writes stuck longer than 5 s with write timeout, and still attempts the later ones in call order", async () => {
    const release = keypad.stall();
    const calls = [0, 1, 2, 3, 4].map(() => outcome(call_rpc(conn, GET_INFO, { timeoutMs: 60000 })));
    const texts = () => calls.map((c) => (c.error as Error | undefined)?.message);
    // The first two requests fit into the pipeline's buffers; the third waits for the stalled keypad.
    await vi.advanceTimersByTimeAsync(5000);
    expect(texts()).toEqual([undefined, undefined, "write timeout", undefined, undefined]);
    expect(calls[2].error).toBeInstanceOf(RpcTimeoutError);
    // The fourth write starts only after the third gave up, and gets its own 5 s.
    await vi.advanceTimersByTimeAsync(4999);
    expect(texts()[3]).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(texts()).toEqual([undefined, undefined, "write timeout", "write timeout", undefined]);
    release();
    const last = call_rpc(conn, GET_INFO);
    await keypad.received(6);
    expect(keypad.requests.map((r) => r.requestId)).toEqual([0, 1, 2, 3, 4, 5]);
    keypad.answer(deviceInfo(5));
    await expect(last).resolves.toMatchObject({ requestId: 5 });
  });

  it("counts the call deadline from the call, including the wait behind earlier writes", async () => {
    const release = keypad.stall();
    const state = outcome(call_rpc(conn, GET_INFO, { timeoutMs: 7000 }));
    await vi.advanceTimersByTimeAsync(6999);
    release();
    await keypad.received(1);
    await vi.advanceTimersByTimeAsync(1);
    expect((state.error as Error).message).toBe("RPC timeout");
  });
});

describe("answers carrying meta errors", () => {
  it.each([
    ["simpleError GENERIC", { simpleError: meta_ErrorConditions.GENERIC }, "Meta error: 0"],
    ["simpleError UNLOCK_REQUIRED", { simpleError: meta_ErrorConditions.UNLOCK_REQUIRED }, "Meta error: 1"],
    ["noResponse", { noResponse: true }, "No RPC response received"],
  ])("%s rejects with %s", async (_name, meta, text) => {
    const call = call_rpc(conn, GET_INFO);
    await keypad.received(1);
    keypad.answer({ requestId: 0, meta });
    const error = await call.catch((e) => e);
    expect(error.message).toBe(text);
    if ("simpleError" in meta) expect(error).toMatchObject({ condition: meta.simpleError });
    else expect(error).toBeInstanceOf(NoResponseError);
  });

  it("treats noResponse false without an error as a plain answer", async () => {
    const call = call_rpc(conn, GET_INFO);
    await keypad.received(1);
    keypad.answer({ requestId: 0, meta: { noResponse: false } });
    await expect(call).resolves.toMatchObject({ requestId: 0 });
  });

  it("a meta error fails only its own call", async () => {
    const failing = call_rpc(conn, { keymap: { getKeymap: true } });
    const fine = call_rpc(conn, GET_INFO);
    await keypad.received(2);
    keypad.answer({ requestId: 0, meta: { simpleError: meta_ErrorConditions.UNLOCK_REQUIRED } });
    keypad.answer(deviceInfo(1));
    await expect(failing).rejects.toBeInstanceOf(MetaError);
    await expect(fine).resolves.toMatchObject({ requestId: 1 });
  });
});

describe("the end of a connection", () => {
  it("rejects every waiting call with No response when the keypad's stream ends", async () => {
    const calls = [0, 1, 2].map(() => outcome(call_rpc(conn, GET_INFO)));
    await keypad.received(3);
    keypad.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls.map((c) => (c.error as Error)?.message)).toEqual(["No response", "No response", "No response"]);
    expect(keypad.transport.abortController.signal.reason).toEqual(new Error("RPC response stream closed"));
  });

  it("skips a frame that does not decode and answers the next one", async () => {
    const call = call_rpc(conn, GET_INFO);
    await keypad.received(1);
    keypad.sendRaw(bytes("ab ff ff ff ad"));
    keypad.answer(deviceInfo(0));
    await expect(call).resolves.toMatchObject({ requestId: 0 });
    expect(console.warn).toHaveBeenCalledWith("Failed to decode RPC response frame, skipping", expect.anything());
  });

  it("rejects waiting calls with the abort reason when the connection's signal fires", async () => {
    keypad.end();
    keypad = fakeKeypad();
    const controller = new AbortController();
    conn = create_rpc_connection(keypad.transport, { signal: controller.signal });
    const call = outcome(call_rpc(conn, GET_INFO));
    await keypad.received(1);
    const reason = new Error("user disconnected");
    controller.abort(reason);
    await vi.advanceTimersByTimeAsync(0);
    expect(call.error).toBe(reason);
    expect(keypad.transport.abortController.signal.aborted).toBe(true);
  });

  it("a failed write to the transport ends the connection: waiting calls get No response, new ones fail at once", async () => {
    const waiting = outcome(call_rpc(conn, GET_INFO));
    await keypad.received(1);
    keypad.failWrites(new Error("device gone"));
    const failing = outcome(call_rpc(conn, GET_INFO));
    await vi.advanceTimersByTimeAsync(0);
    expect(keypad.transport.abortController.signal.reason).toEqual(new Error("device gone"));
    expect((waiting.error as Error).message).toBe("No response");
    expect(failing.settled).toBe(true);
    const after = await call_rpc(conn, GET_INFO).catch((e) => e);
    expect(after).toEqual(new Error("device gone"));
  });

  it("closing request_writable writes what is queued, then ends the transport", async () => {
    const call = outcome(call_rpc(conn, GET_INFO));
    await vi.advanceTimersByTimeAsync(0);
    await conn.request_writable.close();
    await vi.advanceTimersByTimeAsync(0);
    expect(keypad.requests).toHaveLength(1);
    expect(keypad.transport.abortController.signal.aborted).toBe(true);
    expect((call.error as Error).message).toBe("No response");
  });
});

describe("lock state numbers", () => {
  it("passes a lock state answer through as its number", async () => {
    const call = call_rpc(conn, { core: { getLockState: true } });
    await keypad.received(1);
    keypad.answer({ requestId: 0, core: { getLockState: core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED } });
    await expect(call).resolves.toMatchObject({ core: { getLockState: 0 } });
  });
});
