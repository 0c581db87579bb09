// The current keypad connection and its lock state, provided by the application frame.
import { createContext } from "react";
import { core_LockState } from "./generated/studio";
import type { RpcConnection } from "./rpcConnection";

export interface ConnectionContextValue {
  conn: RpcConnection | null;
}

export const ConnectionContext = createContext<ConnectionContextValue>({ conn: null });

export const LockStateContext = createContext<core_LockState>(core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED);
