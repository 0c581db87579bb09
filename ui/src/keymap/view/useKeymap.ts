// The editor's copy of the keypad's keymap: loaded while unlocked, re-read in order, updated by edits.
import { useCallback, useContext, useMemo, useRef, useState } from "react";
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

export function useKeymap(): HeldKeymap {
  const [retryCount, setRetryCount] = useState(0);
  const [keymap, setData, status] = useConnectedDeviceData(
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

  // A step that runs right after the previous one's update must see it before React renders it.
  const latest = useRef(keymap);
  latest.current = keymap;
  const current = useCallback(() => latest.current, []);
  const setKeymap = useCallback(
    (next: keymap_Keymap) => {
      latest.current = next;
      setData(next);
    },
    [setData],
  );
  const update = useCallback(
    (recipe: (keymap: keymap_Keymap) => keymap_Keymap) => {
      const base = latest.current;
      const next = base && recipe(base);
      latest.current = next;
      setData((held) => (held === base ? next : held && recipe(held)));
    },
    [setData],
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
  const { update, setKeymap } = held;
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
      },
    [conn, update, setKeymap, selectLayer],
  );
}
