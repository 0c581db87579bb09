import { act, renderHook } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectionContext, LockStateContext } from "./contexts";
import { core_LockState, type Notification } from "./generated/studio";
import { listen_for_notifications } from "./notifications";
import { create_rpc_connection, type RpcConnection } from "./rpcConnection";
import { fakeKeypad, type FakeKeypad } from "./testSupport/fakeKeypad";
import { emitter, publish, useSub } from "./topicBus";
import { useConnectedDeviceData } from "./useConnectedDeviceData";
import { installQuietFakeTimers } from "./testSupport/quietFakeTimers";

const LOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED;
const UNLOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;

installQuietFakeTimers();

function recordTopics(topics: string[]) {
  const seen: Array<[string, unknown]> = [];
  const offs = topics.map((topic) => emitter.on(topic, (payload) => void seen.push([topic, payload])));
  return { seen, stop: () => offs.forEach((off) => off()) };
}

describe("topic bus", () => {
  it("delivers on a later turn, only to handlers subscribed at publish time and still subscribed", async () => {
    const early = vi.fn();
    const leaving = vi.fn();
    const late = vi.fn();
    emitter.on("t", early);
    const offLeaving = emitter.on("t", leaving);
    publish("t", 42);
    emitter.on("t", late);
    offLeaving();
    expect(early).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(early).toHaveBeenCalledWith(42);
    expect(leaving).not.toHaveBeenCalled();
    expect(late).not.toHaveBeenCalled();
    emitter.off("t", early);
    emitter.off("t", late);
  });

  it("matches topics exactly and keeps going when one handler throws", async () => {
    const broken = vi.fn(() => {
      throw new Error("boom");
    });
    const fine = vi.fn();
    const prefixOnly = vi.fn();
    emitter.on("a.b", broken);
    emitter.on("a.b", fine);
    emitter.on("a", prefixOnly);
    publish("a.b", "x");
    await vi.advanceTimersByTimeAsync(0);
    expect(fine).toHaveBeenCalledWith("x");
    expect(prefixOnly).not.toHaveBeenCalled();
    [broken, fine].forEach((h) => emitter.off("a.b", h));
    emitter.off("a", prefixOnly);
  });

  it("useSub calls the latest handler, follows topic changes and unsubscribes on unmount", async () => {
    const first = vi.fn();
    const second = vi.fn();
    const { rerender, unmount } = renderHook(({ topic, handler }) => useSub(topic, handler), {
      initialProps: { topic: "x", handler: first },
    });
    rerender({ topic: "x", handler: second });
    publish("x", 1);
    await vi.advanceTimersByTimeAsync(0);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith(1);
    rerender({ topic: "y", handler: second });
    publish("x", 2);
    publish("y", 3);
    await vi.advanceTimersByTimeAsync(0);
    expect(second.mock.calls).toEqual([[1], [3]]);
    unmount();
    publish("y", 4);
    await vi.advanceTimersByTimeAsync(0);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it("useSub's returned function unsubscribes at once", async () => {
    const handler = vi.fn();
    const { result } = renderHook(() => useSub("z", handler));
    result.current();
    publish("z", 1);
    await vi.advanceTimersByTimeAsync(0);
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("listen_for_notifications", () => {
  let keypad: FakeKeypad;
  let conn: RpcConnection;
  const topics = [
    "rpc_notification",
    "rpc_notification.core.lockStateChanged",
    "rpc_notification.keymap.unsavedChangesStatusChanged",
  ];

  beforeEach(() => {
    keypad = fakeKeypad();
    conn = create_rpc_connection(keypad.transport);
  });

  it.each<[string, Notification, Array<[string, unknown]>]>([
    [
      "a lock state of 0",
      { core: { lockStateChanged: LOCKED } },
      [
        ["rpc_notification", { core: { lockStateChanged: 0 } }],
        ["rpc_notification.core.lockStateChanged", 0],
      ],
    ],
    [
      "unsaved changes false",
      { keymap: { unsavedChangesStatusChanged: false } },
      [
        ["rpc_notification", { keymap: { unsavedChangesStatusChanged: false } }],
        ["rpc_notification.keymap.unsavedChangesStatusChanged", false],
      ],
    ],
    ["no group at all", {}, [["rpc_notification", {}]]],
    ["a group without its field", { core: {} }, [["rpc_notification", { core: {} }]]],
    [
      "both groups",
      { core: { lockStateChanged: UNLOCKED }, keymap: { unsavedChangesStatusChanged: true } },
      [
        ["rpc_notification", { core: { lockStateChanged: 1 }, keymap: { unsavedChangesStatusChanged: true } }],
        ["rpc_notification.core.lockStateChanged", 1],
      ],
    ],
  ])("publishes %s by topic", async (_name, notification, expected) => {
    const record = recordTopics(topics);
    const controller = new AbortController();
    const listening = listen_for_notifications(conn.notification_readable, controller.signal);
    keypad.notify(notification);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(record.seen).toEqual(expected);
    controller.abort();
    await expect(listening).resolves.toBeUndefined();
    record.stop();
    keypad.end();
  });

  it("resolves when the keypad's stream ends", async () => {
    const listening = listen_for_notifications(conn.notification_readable, new AbortController().signal);
    keypad.end();
    await expect(listening).resolves.toBeUndefined();
  });

  it("keeps notifications that came before anyone listened", async () => {
    const record = recordTopics(topics);
    keypad.notify({ core: { lockStateChanged: LOCKED } });
    await vi.advanceTimersByTimeAsync(0);
    const controller = new AbortController();
    void listen_for_notifications(conn.notification_readable, controller.signal);
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(record.seen).toContainEqual(["rpc_notification.core.lockStateChanged", 0]);
    controller.abort();
    record.stop();
    keypad.end();
  });
});

describe("useConnectedDeviceData", () => {
  let keypad: FakeKeypad;
  let conn: RpcConnection;
  const request = { keymap: { getKeymap: true } };
  const mapLayers = (r: { keymap?: { getKeymap?: { layers: unknown[] } } }) => r.keymap?.getKeymap?.layers.length;

  beforeEach(() => {
    keypad = fakeKeypad();
    conn = create_rpc_connection(keypad.transport);
  });
  afterEach(async () => {
    keypad.end();
    await vi.advanceTimersByTimeAsync(0);
  });

  function wrapperFor(value: { conn: RpcConnection | null }, lock: { state: core_LockState }) {
    return ({ children }: { children: ReactNode }) =>
      createElement(
        ConnectionContext.Provider,
        { value },
        createElement(LockStateContext.Provider, { value: lock.state }, children),
      );
  }

  it("stays idle while locked and loads once unlocked", async () => {
    const lock = { state: LOCKED };
    const value = { conn };
    const { result, rerender } = renderHook(() => useConnectedDeviceData(request, mapLayers, { requireUnlock: true }), {
      wrapper: wrapperFor(value, lock),
    });
    expect(result.current[2]).toBe("idle");
    expect(keypad.requests).toHaveLength(0);
    lock.state = UNLOCKED;
    rerender();
    expect(result.current[2]).toBe("loading");
    await act(() => keypad.received(1));
    await act(async () => {
      keypad.answer({ requestId: 0, keymap: { getKeymap: { layers: [{ id: 0 }, { id: 1 }] } } });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current[0]).toBe(2);
    expect(result.current[2]).toBe("ok");
  });

  it("is idle without a connection", () => {
    const { result } = renderHook(() => useConnectedDeviceData(request, mapLayers), {
      wrapper: wrapperFor({ conn: null }, { state: UNLOCKED }),
    });
    expect(result.current[2]).toBe("idle");
  });

  it("ends in error after three failed tries with two 500 ms pauses", async () => {
    const { result } = renderHook(() => useConnectedDeviceData(request, mapLayers), {
      wrapper: wrapperFor({ conn }, { state: UNLOCKED }),
    });
    const failTry = async (n: number) => {
      await act(() => keypad.received(n));
      await act(async () => {
        keypad.answer({ requestId: n - 1, meta: { simpleError: 1 } });
        await vi.advanceTimersByTimeAsync(0);
      });
    };
    await failTry(1);
    await act(() => vi.advanceTimersByTimeAsync(499));
    expect(keypad.requests).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    await failTry(2);
    await act(() => vi.advanceTimersByTimeAsync(500));
    await failTry(3);
    expect(result.current[2]).toBe("error");
    expect(console.error).toHaveBeenCalledWith("RPC request failed after retries", request, expect.any(Error));
  });

  it("loads again for a new context value with the same connection and lets the caller set data", async () => {
    const lock = { state: UNLOCKED };
    let value = { conn };
    const wrapper = ({ children }: { children: ReactNode }) =>
      createElement(
        ConnectionContext.Provider,
        { value },
        createElement(LockStateContext.Provider, { value: lock.state }, children),
      );
    const { result, rerender } = renderHook(() => useConnectedDeviceData(request, mapLayers), { wrapper });
    await act(() => keypad.received(1));
    value = { conn };
    rerender();
    await act(() => keypad.received(2));
    act(() => result.current[1](7));
    expect(result.current[0]).toBe(7);
  });
});
