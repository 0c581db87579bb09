// Battery level of the connected keypad, read a little after connecting and then once a minute.
import { useEffect } from "react";
import { call_rpc } from "../callRpc";
import { type RpcConnection } from "../rpcConnection";
import { batteryOf, type Battery } from "./handshake";

export const BATTERY_FIRST_READ_MS = 3000;
export const BATTERY_READ_INTERVAL_MS = 60000;

export function useBatteryReads(conn: RpcConnection | null, setBattery: (battery: Battery) => void): void {
  useEffect(() => {
    if (!conn) return;
    let current = true;
    const read = () => {
      call_rpc(conn, { core: { getDeviceInfo: true } }).then(
        (answer) => {
          const info = answer.core?.getDeviceInfo;
          if (current && info) setBattery(batteryOf(info));
        },
        () => undefined,
      );
    };
    // Both count from the moment the connection was set.
    const first = setTimeout(read, BATTERY_FIRST_READ_MS);
    const interval = setInterval(read, BATTERY_READ_INTERVAL_MS);
    return () => {
      current = false;
      clearTimeout(first);
      clearInterval(interval);
    };
  }, [conn, setBattery]);
}
