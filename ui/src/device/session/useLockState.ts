// The keypad's lock state: read on every new connection value, then followed by notifications.
import { useEffect, useState } from "react";
import { call_rpc } from "../callRpc";
import { core_LockState } from "../generated/studio";
import { useSub } from "../topicBus";
import { type ConnectionContextValue } from "../contexts";

export const LOCK_STATE_TOPIC = "rpc_notification.core.lockStateChanged";
const LOCK_READ_TRIES = 3;
const LOCK_READ_RETRY_MS = 300;
const UNLOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;

export function useLockState(connection: ConnectionContextValue): [core_LockState, (state: core_LockState) => void] {
  const [lockState, setLockState] = useState<core_LockState>(UNLOCKED);

  useSub<core_LockState>(LOCK_STATE_TOPIC, (state) => setLockState(state));

  useEffect(() => {
    const conn = connection.conn;
    if (!conn) return;
    let current = true;
    void (async () => {
      for (let attempt = 1; attempt <= LOCK_READ_TRIES; attempt++) {
        try {
          const answer = await call_rpc(conn, { core: { getLockState: true } });
          if (current) setLockState(answer.core?.getLockState ?? UNLOCKED);
          return;
        } catch {
          if (attempt < LOCK_READ_TRIES) await new Promise((r) => setTimeout(r, LOCK_READ_RETRY_MS));
        }
      }
      console.warn("Failed to read lock state, assuming unlocked");
      if (current) setLockState(UNLOCKED);
    })();
    return () => {
      current = false;
    };
  }, [connection]);

  return [lockState, setLockState];
}
