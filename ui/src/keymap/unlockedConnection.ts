// The keypad connection while it is unlocked; loaders read nothing otherwise.
import { useContext } from "react";
import {
  ConnectionContext,
  core_LockState,
  LockStateContext,
  type ConnectionContextValue,
  type RpcConnection,
} from "../device";

export interface UnlockedConnection {
  /** Changes with every new connection value and every lock-state change, so loaders run again. */
  key: readonly [ConnectionContextValue, core_LockState];
  conn: RpcConnection | null;
}

export function useUnlockedConnection(): UnlockedConnection {
  const connection = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const unlocked = lockState === core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;
  return { key: [connection, lockState], conn: unlocked ? connection.conn : null };
}

const LOADER_PAUSE_MS = 400;
const LOADER_TRIES = 3;

export const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Up to three tries of a read, 400 ms apart; the last failure is raised. */
export async function withRetries<T>(read: () => Promise<T>): Promise<T> {
  for (let attempt = 1; ; attempt++) {
    try {
      return await read();
    } catch (error) {
      if (attempt >= LOADER_TRIES) throw error;
      await pause(LOADER_PAUSE_MS);
    }
  }
}
