import { describe, expect, it, vi } from "vitest";
import type { ConnectionContextValue } from "../contexts";
import { connect, HANDSHAKE_FAILED_REASON, serialHex } from "./handshake";
import { answeringKeypad, deviceInfo, type Answerer } from "../testSupport/answeringKeypad";
import { installQuietFakeTimers } from "../testSupport/quietFakeTimers";

installQuietFakeTimers();

function handshake(answerer: Answerer) {
  const keypad = answeringKeypad(answerer);
  const seen: Record<string, unknown[]> = {
    connection: [],
    name: [],
    serial: [],
    version: [],
    battery: [],
    versionCallback: [],
  };
  const record = (what: string) => (value: unknown) => void seen[what].push(value);
  const controller = new AbortController();
  const failed = vi.fn();
  const result = connect(keypad.transport, {
    signal: controller.signal,
    setConnection: record("connection") as (v: ConnectionContextValue) => void,
    setName: record("name"),
    setSerial: record("serial"),
    setVersion: record("version"),
    setBattery: record("battery"),
    onFailure: failed,
    onVersion: record("versionCallback"),
  });
  return { keypad, seen, controller, failed, result };
}

describe("serialHex", () => {
  it.each([
    [[0x0a, 0xff], "0aff"],
    [[0x5a, 0x51, 0x00, 0xab], "5a5100ab"],
    [[], undefined],
  ])("%j gives %s", (bytes, text) => {
    expect(serialHex(new Uint8Array(bytes))).toBe(text);
  });
});

describe("connect", () => {
  it("reports the keypad and hands out the connection when it answers in time", async () => {
    const h = handshake(() => deviceInfo());
    await vi.advanceTimersByTimeAsync(10);
    await expect(h.result).resolves.toBe(true);
    expect(h.seen.name).toEqual(["Zarvi Q.1"]);
    expect(h.seen.serial).toEqual(["0aff"]);
    expect(h.seen.version).toEqual(["2.3.1"]);
    expect(h.seen.versionCallback).toEqual(["2.3.1"]);
    expect(h.seen.battery).toEqual([{ level: 80, valid: true }]);
    expect(h.seen.connection).toHaveLength(1);
    expect((h.seen.connection[0] as ConnectionContextValue).conn).not.toBeNull();
    expect(h.failed).not.toHaveBeenCalled();
  });

  it("counts a missing battery reading as level 0, not valid", async () => {
    const h = handshake(() => ({ core: { getDeviceInfo: { name: "K", version: "1" } } }));
    await vi.advanceTimersByTimeAsync(10);
    await h.result;
    expect(h.seen.battery).toEqual([{ level: 0, valid: false }]);
    expect(h.seen.serial).toEqual([undefined]);
  });

  it.each([
    ["answers after 1.2 s", { delayMs: 1200, answer: deviceInfo() }],
    ["never answers", "silent" as const],
    ["answers without device information", { core: { getLockState: 1 } }],
    ["answers with a meta error", { meta: { simpleError: 1 } }],
  ])("fails when the keypad %s", async (_what, reply) => {
    const h = handshake(() => reply as ReturnType<Answerer>);
    await vi.advanceTimersByTimeAsync(1000);
    await expect(h.result).resolves.toBe(false);
    expect(h.keypad.transport.abortController.signal.reason).toBe(HANDSHAKE_FAILED_REASON);
    expect(h.failed).toHaveBeenCalledTimes(1);
    expect(h.seen.connection).toEqual([]);
    await vi.advanceTimersByTimeAsync(500);
  });

  it("clears the keypad and the connection when the notification stream ends unexpectedly", async () => {
    const h = handshake(() => deviceInfo());
    await vi.advanceTimersByTimeAsync(10);
    await h.result;
    h.keypad.end();
    await vi.advanceTimersByTimeAsync(10);
    expect(h.seen.connection.at(-1)).toEqual({ conn: null });
    expect(h.seen.name.at(-1)).toBeUndefined();
    expect(h.seen.battery.at(-1)).toBeUndefined();
  });

  it("says nothing about a loss it caused itself through the signal", async () => {
    const h = handshake(() => deviceInfo());
    await vi.advanceTimersByTimeAsync(10);
    await h.result;
    h.controller.abort("User disconnected");
    await vi.advanceTimersByTimeAsync(10);
    expect(h.seen.connection).toHaveLength(1);
  });
});
