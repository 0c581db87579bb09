import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { keymap_Keymap, RpcConnection } from "../../device";
import type { HeldKeymap } from "./useKeymap";
import type { Behaviors } from "./useBehaviors";
import { useRailInputs } from "./useRailInputs";

const keymapOf = (layers: number) => ({ layers: Array.from({ length: layers }, (_, id) => ({ id })) }) as keymap_Keymap;
const behaviorsOf = () => new Map([[1, { id: 1 }]]) as unknown as Behaviors["behaviors"];
const conn = {} as RpcConnection;
const other = {} as RpcConnection;

interface View {
  conn: RpcConnection | null;
  keymap: keymap_Keymap | undefined;
  keymapStatus: HeldKeymap["status"];
  behaviors: Behaviors["behaviors"];
}

function viewOf(initial: View) {
  return renderHook(
    (view: View) =>
      useRailInputs(view.conn, { keymap: view.keymap, status: view.keymapStatus }, { behaviors: view.behaviors }),
    { initialProps: initial },
  );
}

const loaded = (): View => ({
  conn,
  keymap: keymapOf(3),
  keymapStatus: "ok",
  behaviors: behaviorsOf(),
});
const reloading = (): View => ({
  conn,
  keymap: undefined,
  keymapStatus: "loading",
  behaviors: new Map(),
});

describe("the preset rail's inputs", () => {
  it("keeps what the rail was shown with while the same connection reads again, never for another one", () => {
    const first = loaded();
    const view = viewOf(first);
    view.rerender(reloading());
    expect(view.result.current.inputs?.keymap).toBe(first.keymap);
    view.rerender({ ...reloading(), conn: other });
    expect(view.result.current.inputs).toBeUndefined();
  });

  it("lets a retry wait for a fresh read of the keymap, showing the behaviours it had meanwhile", async () => {
    const first = loaded();
    const view = viewOf(first);
    let read: boolean | undefined;
    void view.result.current.nextRead().then((fresh) => (read = fresh));
    await act(async () => view.rerender(reloading()));
    expect(read).toBeUndefined();
    const fresh = loaded();
    await act(async () => view.rerender({ ...reloading(), keymap: fresh.keymap, keymapStatus: "ok" }));
    expect(read).toBe(true);
    expect(view.result.current.inputs?.keymap).toBe(fresh.keymap);
    expect(view.result.current.inputs?.behaviors).toBe(first.behaviors);
  });

  it("stops a retry when the view cannot read the keymap again", async () => {
    const view = viewOf(loaded());
    let read: boolean | undefined;
    void view.result.current.nextRead().then((fresh) => (read = fresh));
    await act(async () => view.rerender(reloading()));
    await act(async () => view.rerender({ ...reloading(), keymapStatus: "error" }));
    expect(read).toBe(false);
  });

  it("offers nothing to apply from once a read fails, until a keymap is read again", async () => {
    const view = viewOf(loaded());
    await act(async () => view.rerender(reloading()));
    await act(async () => view.rerender({ ...reloading(), keymapStatus: "error" }));
    expect(view.result.current.inputs).toBeUndefined();
    // A retry reads again: still nothing until its keymap arrives.
    await act(async () => view.rerender(reloading()));
    expect(view.result.current.inputs).toBeUndefined();
    const fresh = loaded();
    await act(async () => view.rerender({ ...reloading(), keymap: fresh.keymap, keymapStatus: "ok" }));
    expect(view.result.current.inputs?.keymap).toBe(fresh.keymap);
  });
});
