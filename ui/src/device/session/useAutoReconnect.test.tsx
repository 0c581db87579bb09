import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AvailableDevice } from "../serialCommands";
import type { RpcConnection } from "../rpcConnection";
import type { RpcTransport } from "../transport";
import type { Translate } from "../../toolkit/i18n";
import {
  autoReconnectDisabled,
  FIRST_RECONNECT_DELAY_MS,
  RECONNECT_INTERVAL_MS,
  RECONNECT_WINDOW_MS,
} from "./transports";
import {
  useAutoReconnect,
  RECONNECT_CANCELLED_REASON,
  type NewTransportHandler,
  type ReconnectPlatform,
} from "./useAutoReconnect";

const t: Translate = (key) => key;
const CONN = { label: "keypad" } as RpcConnection;

function fakeTransport(): RpcTransport {
  return {
    label: "USB",
    abortController: new AbortController(),
    readable: new ReadableStream(),
    writable: new WritableStream(),
  };
}

function platform(over: Partial<ReconnectPlatform> = {}): ReconnectPlatform & { opened: string[] } {
  const opened: string[] = [];
  return {
    inApp: true,
    disabled: false,
    listDevices: async () => [],
    lastPort: async () => "/dev/ttyACM0",
    open: async (device) => {
      opened.push(device.id);
      if (device.label !== "USB") throw new Error("wrong label");
      return fakeTransport();
    },
    opened,
    ...over,
  };
}

function mount(p: ReconnectPlatform, onNewTransport: NewTransportHandler, connectedFirst = true) {
  const toast = vi.fn();
  const flags = { userDisconnected: { current: false }, hasBeenConnected: { current: false } };
  const view = renderHook(({ conn }) => useAutoReconnect(conn, { onNewTransport, flags, t, toast, platform: p }), {
    initialProps: { conn: connectedFirst ? CONN : (null as RpcConnection | null) },
  });
  const lose = () => view.rerender({ conn: null });
  return { view, toast, flags, lose, toasts: () => toast.mock.calls.map(([text, kind]) => `${kind}:${text}`) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("autoReconnectDisabled", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", false],
    ["something MAC-like", true],
  ])("%s -> %s", (agent, disabled) => expect(autoReconnectDisabled(agent)).toBe(disabled));

  it("is false in this test environment, like the Linux web view", () => {
    expect(autoReconnectDisabled(navigator.userAgent)).toBe(false);
  });
});

describe("useAutoReconnect", () => {
  it("with reconnecting disabled only tells the user to reconnect by hand", async () => {
    const p = platform({ disabled: true });
    const handler = vi.fn(async () => true);
    const m = mount(p, handler);
    m.lose();
    await vi.advanceTimersByTimeAsync(10000);
    expect(m.toasts()).toEqual(["info:reconnectManual"]);
    expect(p.opened).toEqual([]);
  });

  it("does nothing before the first connection, after a user disconnect and outside the desktop shell", async () => {
    const handler = vi.fn(async () => true);
    const never = mount(platform(), handler, false);
    await vi.advanceTimersByTimeAsync(5000);
    expect(never.toasts()).toEqual([]);

    const user = mount(platform(), handler);
    user.flags.userDisconnected.current = true;
    user.lose();
    await vi.advanceTimersByTimeAsync(5000);

    const browser = mount(platform({ inApp: false }), handler);
    browser.lose();
    await vi.advanceTimersByTimeAsync(5000);
    expect([...user.toasts(), ...browser.toasts()]).toEqual([]);
    expect(handler).not.toHaveBeenCalled();
  });

  it("retries every 2 s after a first try at 1.5 s, says so once, and pauses after a minute", async () => {
    const p = platform({ open: async () => Promise.reject(new Error("No such file")) });
    const m = mount(
      p,
      vi.fn(async () => false),
    );
    m.lose();
    await vi.advanceTimersByTimeAsync(FIRST_RECONNECT_DELAY_MS - 1);
    expect(m.toasts()).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(m.toasts()).toEqual(["info:reconnecting"]);
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS - FIRST_RECONNECT_DELAY_MS - 1);
    expect(m.toasts()).toEqual(["info:reconnecting"]);
    await vi.advanceTimersByTimeAsync(RECONNECT_INTERVAL_MS + 1);
    expect(m.toasts()).toEqual(["info:reconnecting", "info:reconnectPaused"]);
    await vi.advanceTimersByTimeAsync(RECONNECT_INTERVAL_MS * 5);
    expect(m.toasts()).toHaveLength(2);
  });

  it("prefers a free keypad row, falls back to the last port, and stops once a handshake succeeds", async () => {
    const rows: AvailableDevice[] = [
      { label: "busy", id: "/dev/ttyACM1", kind: "studio", busyReason: "in use", connected: false },
      { label: "other", id: "/dev/ttyUSB0", kind: "other", busyReason: null, connected: false },
    ];
    let listed = rows;
    const p = platform({ listDevices: async () => listed });
    let handshakes = 0;
    const handler: NewTransportHandler = vi.fn(async (_transport, onSuccess) => {
      handshakes += 1;
      if (handshakes < 2) return false;
      onSuccess?.();
      return true;
    });
    const m = mount(p, handler);
    m.lose();
    await vi.advanceTimersByTimeAsync(FIRST_RECONNECT_DELAY_MS);
    expect(p.opened).toEqual(["/dev/ttyACM0"]);
    listed = [...rows, { label: "free", id: "/dev/ttyACM2", kind: "studio", busyReason: null, connected: false }];
    await vi.advanceTimersByTimeAsync(RECONNECT_INTERVAL_MS);
    expect(p.opened).toEqual(["/dev/ttyACM0", "/dev/ttyACM2"]);
    expect(m.toasts()).toEqual(["info:reconnecting", "success:reconnected"]);
    await vi.advanceTimersByTimeAsync(RECONNECT_INTERVAL_MS * 3);
    expect(p.opened).toHaveLength(2);
  });

  it("drops a transport opened after the loop was cancelled", async () => {
    let finishOpen!: (t: RpcTransport) => void;
    const transport = fakeTransport();
    const p = platform({ open: () => new Promise((r) => (finishOpen = r)) });
    const handler = vi.fn(async () => true);
    const m = mount(p, handler);
    m.lose();
    await vi.advanceTimersByTimeAsync(FIRST_RECONNECT_DELAY_MS);
    m.view.rerender({ conn: CONN });
    finishOpen(transport);
    await vi.advanceTimersByTimeAsync(10);
    expect(transport.abortController.signal.reason).toBe(RECONNECT_CANCELLED_REASON);
    expect(handler).not.toHaveBeenCalled();
  });
});
