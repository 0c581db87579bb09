// What the preset rail is shown with. A discard hands the same connection out again and the view reads
// the keymap and behaviours anew; meanwhile the rail keeps what it was last shown with, so an apply
// retried after the discard stays in the rail that asked for it, and waits for the fresh keymap. A read
// that fails forgets it: until a keymap is read again the rail has nothing to apply from.
import { useCallback, useEffect, useRef, useState } from "react";
import type { behaviors_GetBehaviorDetailsResponse, keymap_Keymap, RpcConnection } from "../../device";
import type { HeldKeymap } from "./useKeymap";
import type { Behaviors } from "./useBehaviors";

type BehaviorMap = Map<number, behaviors_GetBehaviorDetailsResponse>;

export interface RailInputs {
  keymap: keymap_Keymap;
  behaviors: BehaviorMap;
}

interface Shown {
  conn: RpcConnection;
  keymap: keymap_Keymap | undefined;
  behaviors: BehaviorMap;
}

interface Waiter {
  keymap: keymap_Keymap;
  resolve: (read: boolean) => void;
}

export function useRailInputs(
  conn: RpcConnection | null,
  held: Pick<HeldKeymap, "keymap" | "status">,
  behaviors: Pick<Behaviors, "behaviors">,
) {
  const keymap = held.keymap;
  const map = behaviors.behaviors;
  const [shown, setShown] = useState<Shown | undefined>(undefined);
  const readFailed = held.status === "error";
  useEffect(() => {
    if (readFailed) setShown((last) => last && { ...last, keymap: undefined });
    else if (conn && keymap && map.size > 0) setShown({ conn, keymap, behaviors: map });
  }, [conn, keymap, map, readFailed]);

  // The keypad's behaviours are its firmware's and stay as they were; the keymap is what a discard changes.
  const waiters = useRef<Waiter[]>([]);
  useEffect(() => {
    const failed = !conn || held.status === "error" || held.status === "idle";
    waiters.current = waiters.current.filter((waiter) => {
      const fresh = held.status === "ok" && keymap !== undefined && keymap !== waiter.keymap;
      if (!failed && !fresh) return true;
      waiter.resolve(!failed);
      return false;
    });
  });

  const kept = shown?.conn === conn ? shown : undefined;
  const railKeymap = keymap ?? (readFailed ? undefined : kept?.keymap);
  const railBehaviors = map.size > 0 ? map : kept?.behaviors;
  const inputs: RailInputs | undefined =
    conn && railKeymap && railBehaviors ? { keymap: railKeymap, behaviors: railBehaviors } : undefined;

  /** Resolves true once the keymap was read anew, false when the view cannot read it. */
  const nextRead = useCallback(
    () =>
      new Promise<boolean>((resolve) => {
        if (keymap === undefined) resolve(false);
        else waiters.current.push({ keymap, resolve });
      }),
    [keymap],
  );

  return { inputs, nextRead };
}
