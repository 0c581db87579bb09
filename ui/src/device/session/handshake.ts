// The first exchange with a keypad on a new transport, raced against a short deadline.
import { call_rpc } from "../callRpc";
import { create_rpc_connection, type RpcConnection } from "../rpcConnection";
import { listen_for_notifications } from "../notifications";
import { type ConnectionContextValue } from "../contexts";
import { type RequestResponse } from "../generated/studio";
import { type RpcTransport } from "../transport";

export const HANDSHAKE_TIMEOUT_MS = 1000;
export const HANDSHAKE_FAILED_REASON = "handshake-failed";

export interface Battery {
  level: number;
  valid: boolean;
}

export function valueAfter<T>(value: T, ms: number): Promise<T> {
  return new Promise((resolve) => setTimeout(() => resolve(value), ms));
}

/** The serial number's bytes as lower-case hexadecimal, or nothing when it is empty. */
export function serialHex(serialNumber: Uint8Array | undefined): string | undefined {
  if (!serialNumber || serialNumber.length === 0) return undefined;
  return [...serialNumber].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export function batteryOf(info: { batteryLevel?: number; batteryValid?: boolean }): Battery {
  return { level: info.batteryLevel ?? 0, valid: info.batteryValid ?? false };
}

/** Closes what the handshake opened; each step may fail on a connection that is already gone. */
function closeConnection(conn: RpcConnection): void {
  void conn.request_writable.close().catch(() => undefined);
  void conn.notification_readable.cancel().catch(() => undefined);
}

/** What the handshake reports to, and the signal that ends the connection it makes. */
export interface HandshakeOptions {
  signal: AbortSignal;
  setConnection: (value: ConnectionContextValue) => void;
  setName: (name: string | undefined) => void;
  setSerial: (serial: string | undefined) => void;
  setVersion: (version: string | undefined) => void;
  setBattery: (battery: Battery | undefined) => void;
  onFailure: () => void;
  onVersion?: (version: string | undefined) => void;
}

export async function connect(transport: RpcTransport, options: HandshakeOptions): Promise<boolean> {
  const { signal, setConnection, setName, setSerial, setVersion, setBattery, onFailure, onVersion } = options;
  const conn = create_rpc_connection(transport, { signal });

  const firstAnswer = call_rpc(conn, { core: { getDeviceInfo: true } }).catch((e): RequestResponse | undefined => {
    console.error("Failed first RPC call", e);
    return undefined;
  });
  const answer = await Promise.race([
    firstAnswer,
    valueAfter<RequestResponse | undefined>(undefined, HANDSHAKE_TIMEOUT_MS),
  ]);
  const info = answer?.core?.getDeviceInfo;
  if (!info) {
    transport.abortController.abort(HANDSHAKE_FAILED_REASON);
    closeConnection(conn);
    onFailure();
    return false;
  }

  const lost = () => {
    if (signal.aborted) return;
    setName(undefined);
    setSerial(undefined);
    setBattery(undefined);
    setConnection({ conn: null });
  };
  listen_for_notifications(conn.notification_readable, signal).then(lost, lost);

  setName(info.name);
  setSerial(serialHex(info.serialNumber));
  setVersion(info.version);
  setBattery(batteryOf(info));
  onVersion?.(info.version);
  setConnection({ conn });
  return true;
}
