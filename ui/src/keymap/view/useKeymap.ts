// The editor's copy of the keypad's keymap: loaded while unlocked, re-read in order, updated by edits.
import { useCallback, useContext, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import {
  call_rpc,
  ConnectionContext,
  useConnectedDeviceData,
  type keymap_Keymap,
  type RpcConnection,
} from "../../device";
import type { KeymapEditTarget } from "../edits";
import { withBinding, withKeyName, withLayerName, withSensorBinding } from "./keymapUpdates";

export interface HeldKeymap {
  keymap: keymap_Keymap | undefined;
  status: "idle" | "loading" | "ok" | "error";
  setKeymap: (keymap: keymap_Keymap) => void;
  update: (recipe: (keymap: keymap_Keymap) => keymap_Keymap) => void;
  /** The held keymap with every update made so far, rendered or not: what an edit's step finds in place. */
  current: () => keymap_Keymap | undefined;
  /** Reads the keymap again; only the most recently started read replaces the held one. */
  reread: () => Promise<keymap_Keymap | undefined>;
  retry: () => void;
}

/**
 * The held keymap outside React's state: a render, even one React throws away or one that runs before a
 * pending update, never writes it back, so what an edit's step finds is always the newest.
 */
class KeymapHolder {
  private value: keymap_Keymap | undefined;
  private readonly listeners = new Set<() => void>();

  get = (): keymap_Keymap | undefined => this.value;

  set = (next: keymap_Keymap | undefined): void => {
    if (next === this.value) return;
    this.value = next;
    for (const listener of [...this.listeners]) listener();
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export function useKeymap(): HeldKeymap {
  const [retryCount, setRetryCount] = useState(0);
  const [loaded, , status] = useConnectedDeviceData(
    { keymap: { getKeymap: true } },
    (answer) => {
      const read = answer.keymap?.getKeymap;
      if (!read) throw new Error("No keymap in the answer");
      return read;
    },
    { requireUnlock: true, reloadKey: retryCount },
  );
  const { conn } = useContext(ConnectionContext);
  const rereads = useRef(0);

  const [holder] = useState(() => new KeymapHolder());
  // Only a load (or the reset before one) replaces what the edits made of the keymap.
  useLayoutEffect(() => holder.set(loaded), [holder, loaded]);
  const keymap = useSyncExternalStore(holder.subscribe, holder.get);

  const current = holder.get;
  const setKeymap = holder.set as (next: keymap_Keymap) => void;
  const update = useCallback(
    (recipe: (keymap: keymap_Keymap) => keymap_Keymap) => {
      const base = holder.get();
      if (base) holder.set(recipe(base));
    },
    [holder],
  );
  const reread = useCallback(async () => {
    if (!conn) return undefined;
    const started = ++rereads.current;
    const read = (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap?.getKeymap;
    if (read && started === rereads.current) setKeymap(read);
    return read;
  }, [conn, setKeymap]);
  const retry = useCallback(() => setRetryCount((n) => n + 1), []);

  return { keymap, status, current, setKeymap, update, reread, retry };
}

/** What the edits change: this copy of the keymap and the selected layer. */
export function useEditTarget(
  conn: RpcConnection | null,
  held: HeldKeymap,
  selectLayer: (index: number) => void,
): KeymapEditTarget | null {
  const { update, setKeymap, retry } = held;
  return useMemo(
    () =>
      conn && {
        conn,
        setBinding: (layerId, keyPosition, binding) => update(withBinding(layerId, keyPosition, binding)),
        setSensorBinding: (layerId, sensor, binding) => update(withSensorBinding(layerId, sensor, binding)),
        setKeyName: (layerId, keyPosition, name) => update(withKeyName(layerId, keyPosition, name)),
        setLayerName: (layerId, name) => update(withLayerName(layerId, name)),
        setKeymap,
        selectLayer,
        readAgain: retry,
      },
    [conn, update, setKeymap, selectLayer, retry],
  );
}
