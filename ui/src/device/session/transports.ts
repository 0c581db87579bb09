// The connect dialog's transports, and the rules of automatic reconnecting.
import { availableTransports, type TransportEntry } from "../transportEntries";

/** The macOS web view offers no reliable re-open after a loss; there the user reconnects by hand. */
export function autoReconnectDisabled(userAgent: string): boolean {
  return userAgent.toLowerCase().includes("mac");
}

export const AUTO_RECONNECT_DISABLED = autoReconnectDisabled(globalThis.navigator?.userAgent ?? "");
export const RECONNECT_INTERVAL_MS = 2000;
export const RECONNECT_WINDOW_MS = 60000;
export const FIRST_RECONNECT_DELAY_MS = 1500;

export const TRANSPORTS: TransportEntry[] = availableTransports();
