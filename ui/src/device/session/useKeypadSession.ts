// The page's keypad connection: handshake on each new transport, what the keypad reports, its lock state,
// battery reads, reconnecting after a loss, and the user's disconnect.
import { useCallback, useEffect, useRef, useState } from "react";
import { useI18n } from "../../toolkit/i18n";
import { useDismissToast, useToast } from "../../toolkit/toast";
import type { ConnectionContextValue } from "../contexts";
import { core_LockState } from "../generated/studio";
import type { RpcConnection } from "../rpcConnection";
import type { RpcTransport } from "../transport";
import { connect, HANDSHAKE_FAILED_REASON, type Battery } from "./handshake";
import { useAutoReconnect, type NewTransportHandler, type ReconnectPlatform } from "./useAutoReconnect";
import { useBatteryReads } from "./useBatteryReads";
import { useLockState } from "./useLockState";

export const USER_DISCONNECTED_REASON = "User disconnected";

export interface KeypadSessionOptions {
  /** After each successful handshake, with the version the keypad reported and the signal of that attempt. */
  onVersion?: (version: string | undefined, attempt: AbortSignal) => void;
  /** Whenever there is no connection: at start and after every loss or disconnect. */
  onCleared?: () => void;
  /** Replaces the desktop's reconnect platform; for tests. */
  reconnectPlatform?: ReconnectPlatform;
}

export interface KeypadSession {
  connection: ConnectionContextValue;
  conn: RpcConnection | null;
  deviceName?: string;
  deviceSerial?: string;
  firmwareVersion?: string;
  battery?: Battery;
  lockState: core_LockState;
  setFirmwareVersion: (version: string | undefined) => void;
  /** Shakes hands on a new transport; the connect dialog and the reconnect loop hand theirs here. */
  connectTransport: NewTransportHandler;
  disconnect: () => void;
  /** Hands the same connection out again, so every reader loads its data anew. */
  renew: (renewed: RpcConnection) => void;
  /** The connection as it is now, also for callbacks made during an earlier render. */
  currentConn: () => RpcConnection | null;
}

export function useKeypadSession(options: KeypadSessionOptions = {}): KeypadSession {
  const { t } = useI18n();
  const toast = useToast();
  const dismissToast = useDismissToast();
  // What a failed attempt said no longer holds once an attempt succeeds.
  const failureToasts = useRef<number[]>([]);
  const latestOptions = useRef(options);
  latestOptions.current = options;

  const [connection, setConnection] = useState<ConnectionContextValue>({ conn: null });
  const [deviceName, setDeviceName] = useState<string | undefined>();
  const [deviceSerial, setDeviceSerial] = useState<string | undefined>();
  const [firmwareVersion, setFirmwareVersion] = useState<string | undefined>();
  const [battery, setBattery] = useState<Battery | undefined>();
  const [lockState, setLockState] = useLockState(connection);

  const [connectionController, setConnectionController] = useState(() => new AbortController());
  const attemptController = useRef<AbortController | null>(null);
  const userDisconnected = useRef(false);
  const hasBeenConnected = useRef(false);
  // Answers that arrive after the connection changed must not bring an old connection back.
  const latestConnection = useRef(connection);
  latestConnection.current = connection;
  const conn = connection.conn;

  const connectTransport = useCallback(
    async (transport: RpcTransport, onSuccess?: () => void): Promise<boolean> => {
      const failed = () => {
        const id = toast(t("connectFailed"), "error");
        if (id !== undefined) failureToasts.current.push(id);
      };
      attemptController.current?.abort();
      const controller = new AbortController();
      attemptController.current = controller;
      setConnectionController(controller);
      try {
        return await connect(transport, {
          signal: controller.signal,
          setConnection,
          setName: setDeviceName,
          setSerial: setDeviceSerial,
          setVersion: setFirmwareVersion,
          setBattery,
          onFailure: failed,
          onVersion: (version) => {
            failureToasts.current.splice(0).forEach(dismissToast);
            onSuccess?.();
            latestOptions.current.onVersion?.(version, controller.signal);
          },
        });
      } catch (e) {
        console.error("Failed to create RPC connection", e);
        controller.abort(HANDSHAKE_FAILED_REASON);
        transport.abortController.abort(HANDSHAKE_FAILED_REASON);
        failed();
        return false;
      }
    },
    [t, toast, dismissToast],
  );

  useEffect(() => {
    if (connection.conn) return;
    latestOptions.current.onCleared?.();
    setDeviceName(undefined);
    setDeviceSerial(undefined);
    setFirmwareVersion(undefined);
    setBattery(undefined);
    setLockState(core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED);
  }, [connection, setLockState]);

  useBatteryReads(conn, setBattery);
  useAutoReconnect(conn, {
    onNewTransport: connectTransport,
    flags: { userDisconnected, hasBeenConnected },
    t,
    toast,
    platform: options.reconnectPlatform,
  });

  const renew = useCallback((renewed: RpcConnection) => {
    if (latestConnection.current.conn === renewed) setConnection({ conn: renewed });
  }, []);

  const disconnect = useCallback(() => {
    if (conn) {
      userDisconnected.current = true;
      conn.request_writable.close().catch((e) => console.error("Failed to close RPC request stream", e));
    }
    connectionController.abort(USER_DISCONNECTED_REASON);
    setConnectionController(new AbortController());
    setConnection({ conn: null });
  }, [conn, connectionController]);

  const currentConn = useCallback(() => latestConnection.current.conn, []);

  return {
    connection,
    conn,
    deviceName,
    deviceSerial,
    firmwareVersion,
    battery,
    lockState,
    setFirmwareVersion,
    connectTransport,
    disconnect,
    renew,
    currentConn,
  };
}
