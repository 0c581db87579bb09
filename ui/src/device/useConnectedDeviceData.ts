// Reads one value from the connected keypad, with retries, whenever the connection changes.
import { useContext, useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { call_rpc, type RpcRequest } from "./callRpc";
import { ConnectionContext, LockStateContext } from "./contexts";
import { core_LockState, type RequestResponse } from "./generated/studio";

export type DeviceDataStatus = "idle" | "loading" | "ok" | "error";

const TRIES = 3;
const RETRY_PAUSE_MS = 500;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface ConnectedDeviceDataOptions {
  /** Loads only while the keypad is unlocked, and again when it becomes unlocked. */
  requireUnlock?: boolean;
  /** A change loads the value again. */
  reloadKey?: number;
}

export function useConnectedDeviceData<T>(
  request: RpcRequest,
  map: (response: RequestResponse) => T,
  { requireUnlock = false, reloadKey = 0 }: ConnectedDeviceDataOptions = {},
): [T | undefined, Dispatch<SetStateAction<T | undefined>>, DeviceDataStatus] {
  const connection = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const [data, setData] = useState<T | undefined>(undefined);
  const [status, setStatus] = useState<DeviceDataStatus>("idle");

  // The request and mapping are read at run time only; their changes alone do not reload.
  const latest = useRef({ request, map });
  latest.current = { request, map };
  const lockKey = requireUnlock ? lockState : null;

  useEffect(() => {
    const conn = connection.conn;
    const unlocked = lockState === core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;
    if (!conn || (requireUnlock && !unlocked)) {
      setData(undefined);
      setStatus("idle");
      return;
    }
    let current = true;
    setData(undefined);
    setStatus("loading");
    void (async () => {
      const { request: req, map: mapAnswer } = latest.current;
      for (let attempt = 1; attempt <= TRIES; attempt++) {
        try {
          const mapped = mapAnswer(await call_rpc(conn, req));
          if (current) {
            setData(mapped);
            setStatus("ok");
          }
          return;
        } catch (e) {
          if (attempt < TRIES) {
            await pause(RETRY_PAUSE_MS);
          } else {
            console.error("RPC request failed after retries", req, e);
            if (current) setStatus("error");
          }
        }
      }
    })();
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [connection, requireUnlock, reloadKey, lockKey]);

  return [data, setData, status];
}
