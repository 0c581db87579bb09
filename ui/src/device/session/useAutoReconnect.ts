// After an unexpected loss, tries the keypad's port again every 2 s for up to a minute.
import { useEffect, useRef } from "react";
import { list_devices, serial_last_port, type AvailableDevice } from "../serialCommands";
import { connect as connectSerialTransport } from "../serialTransport";
import { type RpcConnection } from "../rpcConnection";
import { type RpcTransport } from "../transport";
import type { Translate } from "../../toolkit/i18n";
import { isInApp } from "../../toolkit/ipc";
import type { ShowToast } from "../../toolkit/toast";
import {
  AUTO_RECONNECT_DISABLED,
  FIRST_RECONNECT_DELAY_MS,
  RECONNECT_INTERVAL_MS,
  RECONNECT_WINDOW_MS,
} from "./transports";

export const RECONNECT_CANCELLED_REASON = "reconnect-cancelled";

export type NewTransportHandler = (transport: RpcTransport, onSuccess?: () => void) => Promise<boolean>;

export interface ReconnectPlatform {
  inApp: boolean;
  disabled: boolean;
  listDevices: () => Promise<AvailableDevice[]>;
  lastPort: () => Promise<string | null>;
  open: (device: { id: string; label: string }) => Promise<RpcTransport>;
}

export const DESKTOP_RECONNECT: ReconnectPlatform = {
  get inApp() {
    return isInApp();
  },
  disabled: AUTO_RECONNECT_DISABLED,
  listDevices: list_devices,
  lastPort: serial_last_port,
  open: connectSerialTransport,
};

/** The first free keypad row, else the port opened last. */
export async function reconnectTarget(platform: ReconnectPlatform): Promise<string | null> {
  try {
    const free = (await platform.listDevices()).find((d) => d.kind === "studio" && !d.busyReason && !d.connected);
    if (free) return free.id;
  } catch {
    // fall back to the port opened last
  }
  return platform.lastPort();
}

export interface ReconnectFlags {
  userDisconnected: { current: boolean };
  hasBeenConnected: { current: boolean };
}

export interface AutoReconnectOptions {
  onNewTransport: NewTransportHandler;
  flags: ReconnectFlags;
  t: Translate;
  toast: ShowToast;
  platform?: ReconnectPlatform;
}

export function useAutoReconnect(conn: RpcConnection | null, options: AutoReconnectOptions): void {
  const { onNewTransport, flags, t, toast, platform = DESKTOP_RECONNECT } = options;
  const latest = useRef({ onNewTransport, t, toast });
  latest.current = { onNewTransport, t, toast };

  useEffect(() => {
    if (!platform.inApp) return;
    if (conn) {
      flags.userDisconnected.current = false;
      flags.hasBeenConnected.current = true;
      return;
    }
    if (flags.userDisconnected.current || !flags.hasBeenConnected.current) return;
    const say = (key: string, kind: "info" | "success") => latest.current.toast(latest.current.t(key), kind);
    if (platform.disabled) {
      say("reconnectManual", "info");
      return;
    }

    let cancelled = false;
    let failedAttempts = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const deadline = Date.now() + RECONNECT_WINDOW_MS;

    const tryOnce = async (): Promise<boolean> => {
      try {
        const target = await reconnectTarget(platform);
        if (!target || cancelled) return false;
        const transport = await platform.open({ id: target, label: "USB" });
        if (cancelled) {
          transport.abortController.abort(RECONNECT_CANCELLED_REASON);
          return false;
        }
        return await latest.current.onNewTransport(transport, () => say("reconnected", "success"));
      } catch {
        return false;
      }
    };

    const attempt = async () => {
      if (await tryOnce()) return;
      if (cancelled) return;
      if (Date.now() >= deadline) {
        say("reconnectPaused", "info");
        return;
      }
      failedAttempts += 1;
      if (failedAttempts === 1) say("reconnecting", "info");
      timer = setTimeout(() => void attempt(), RECONNECT_INTERVAL_MS);
    };
    timer = setTimeout(() => void attempt(), FIRST_RECONNECT_DELAY_MS);

    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
    // The loop follows the connection only; the flags are read when it changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [conn, platform]);
}
