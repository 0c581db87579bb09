// The keypad's behaviours with their details, read once per connection and lock state.
import { useCallback, useEffect, useState } from "react";
import { call_rpc, type behaviors_GetBehaviorDetailsResponse, type RpcConnection } from "../../device";
import { useUnlockedConnection, withRetries } from "../unlockedConnection";

export type BehaviorStatus = "idle" | "loading" | "ready" | "error";
export type BehaviorMap = Map<number, behaviors_GetBehaviorDetailsResponse>;

export interface Behaviors {
  behaviors: BehaviorMap;
  status: BehaviorStatus;
  retry: () => void;
}

async function listBehaviorIds(conn: RpcConnection): Promise<number[]> {
  return withRetries(async () => {
    const list = (await call_rpc(conn, { behaviors: { listAllBehaviors: true } })).behaviors?.listAllBehaviors;
    if (!list) throw new Error("No behaviour list in the answer");
    return list.behaviors;
  });
}

/** Details in list order; an id whose request fails is skipped. */
async function readDetails(conn: RpcConnection, ids: number[]): Promise<BehaviorMap> {
  const map: BehaviorMap = new Map();
  for (const behaviorId of ids) {
    try {
      const details = (await call_rpc(conn, { behaviors: { getBehaviorDetails: { behaviorId } } })).behaviors
        ?.getBehaviorDetails;
      if (details) map.set(behaviorId, details);
    } catch (error) {
      console.error("Failed to read behaviour details", behaviorId, error);
    }
  }
  return map;
}

export function useBehaviors(): Behaviors {
  const { key, conn } = useUnlockedConnection();
  const [behaviors, setBehaviors] = useState<BehaviorMap>(() => new Map());
  const [status, setStatus] = useState<BehaviorStatus>("idle");
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((n) => n + 1), []);

  useEffect(() => {
    setBehaviors(new Map());
    if (!conn) {
      setStatus("idle");
      return;
    }
    let current = true;
    setStatus("loading");
    void (async () => {
      try {
        const ids = await listBehaviorIds(conn);
        const map = await readDetails(conn, ids);
        if (!current) return;
        setBehaviors(map);
        setStatus(ids.length > 0 && map.size === 0 ? "error" : "ready");
      } catch (error) {
        console.error("Failed to list behaviours", error);
        if (current) setStatus("error");
      }
    })();
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [...key, attempt]);

  return { behaviors, status, retry };
}
