// What the preset rail is shown with. A discard hands the same connection out again and the view reads
// the keymap and behaviours anew; meanwhile the rail keeps what it was last shown with, so an apply
// retried after the discard stays in the rail that asked for it, and waits for the fresh reads.
import { useCallback, useEffect, useRef, useState } from "react";
import type { behaviors_GetBehaviorDetailsResponse, keymap_Keymap, RpcConnection } from "../../device";
import type { HeldKeymap } from "./useKeymap";
import type { Behaviors } from "./useBehaviors";

type BehaviorMap = Map<number, behaviors_GetBehaviorDetailsResponse>;

export interface RailInputs {
  keymap: keymap_Keymap;
  behaviors: BehaviorMap;
}

interface Shown extends RailInputs {
  conn: RpcConnection;
}

interface Waiter extends RailInputs {
  resolve: (read: boolean) => void;
}

export function useRailInputs(
  conn: RpcConnection | null,
  held: Pick<HeldKeymap, "keymap" | "status">,
  behaviors: Pick<Behaviors, "behaviors" | "status">,
) {
  const keymap = held.keymap;
  const map = behaviors.behaviors;
  const ready = conn !== null && keymap !== undefined && map.size > 0;
  const [shown, setShown] = useState<Shown | undefined>(undefined);
  useEffect(() => {
    if (conn && keymap && map.size > 0) setShown({ conn, keymap, behaviors: map });
  }, [conn, keymap, map]);

  const waiters = useRef<Waiter[]>([]);
  useEffect(() => {
    const failed =
      !conn ||
      held.status === "error" ||
      held.status === "idle" ||
      behaviors.status === "error" ||
      behaviors.status === "idle";
    waiters.current = waiters.current.filter((waiter) => {
      const fresh = ready && behaviors.status === "ready" && keymap !== waiter.keymap && map !== waiter.behaviors;
      if (!failed && !fresh) return true;
      waiter.resolve(!failed);
      return false;
    });
  });

  const inputs: RailInputs | undefined = ready
    ? { keymap, behaviors: map }
    : shown?.conn === conn
      ? { keymap: shown.keymap, behaviors: shown.behaviors }
      : undefined;

  /** Resolves true once the keymap and behaviours were read anew, false when the view cannot read them. */
  const nextRead = useCallback(
    () =>
      new Promise<boolean>((resolve) => {
        if (keymap === undefined) resolve(false);
        else waiters.current.push({ keymap, behaviors: map, resolve });
      }),
    [keymap, map],
  );

  return { inputs, nextRead };
}
