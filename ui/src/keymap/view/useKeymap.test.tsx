// The held keymap against the keypad simulator: what an edit's step finds, whatever React renders meanwhile.
import { act, renderHook, waitFor } from "@testing-library/react";
import { createElement, startTransition, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectionContext, create_rpc_connection, type RpcConnection } from "../../device";
import { openPtyTransport, startSimulator, type RunningSimulator } from "../../device/testSupport/keypadSim";
import { useKeymap } from "./useKeymap";
import { withLayerName } from "./keymapUpdates";

let sim: RunningSimulator;
let transport: ReturnType<typeof openPtyTransport>;
let conn: RpcConnection;

beforeEach(async () => {
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  sim = await startSimulator();
  transport = openPtyTransport(sim.ports[0]);
  conn = create_rpc_connection(transport);
});

afterEach(async () => {
  transport.abortController.abort();
  await sim.stop();
  vi.restoreAllMocks();
});

function heldKeymap() {
  const connection = { conn };
  const wrapper = ({ children }: { children: ReactNode }) =>
    createElement(ConnectionContext.Provider, { value: connection }, children);
  return renderHook(
    () => {
      const [, setTick] = useState(0);
      return { held: useKeymap(), tick: () => setTick((n) => n + 1) };
    },
    { wrapper },
  );
}

describe("the held keymap", () => {
  it("keeps an update that is not rendered yet through an urgent render before it", async () => {
    const view = heldKeymap();
    await waitFor(() => expect(view.result.current.held.status).toBe("ok"));
    const { held, tick } = view.result.current;
    const layerId = held.current()!.layers[0].id;

    let seen: string | undefined;
    act(() => {
      startTransition(() => held.update(withLayerName(layerId, "renamed")));
      // Renders before the transition's update, with the keymap as it was.
      flushSync(tick);
      seen = held.current()?.layers[0].name;
    });
    expect(seen).toBe("renamed");
    expect(view.result.current.held.keymap?.layers[0].name).toBe("renamed");
    view.unmount();
  });

  it("takes a read of the keypad over what the edits left", async () => {
    const view = heldKeymap();
    await waitFor(() => expect(view.result.current.held.status).toBe("ok"));
    const { held } = view.result.current;
    const original = held.current()!.layers[0].name;
    act(() => held.update(withLayerName(held.current()!.layers[0].id, "renamed")));
    await act(async () => void (await held.reread()));
    expect(held.current()?.layers[0].name).toBe(original);
    expect(view.result.current.held.keymap).toBe(held.current());
    view.unmount();
  });
});
