// The tray's disconnect is the user's own, like the header's: the page disconnects as the header would, so
// no reconnect takes back the port the user freed, and the connect dialog opens.
import { useEffect, useRef } from "react";
import { isInApp, listen } from "../toolkit/ipc";

/** Sent by the back end before its tray item releases the keypad. */
export const TRAY_DISCONNECT_EVENT = "tray_disconnect";

export function useTrayDisconnect(onDisconnect: () => void): void {
  const latest = useRef(onDisconnect);
  latest.current = onDisconnect;

  useEffect(() => {
    if (!isInApp()) return;
    let cancelled = false;
    let stop: (() => void) | undefined;
    listen(TRAY_DISCONNECT_EVENT, () => latest.current())
      .then((off) => (cancelled ? off() : (stop = off)))
      .catch((e) => console.error("Failed to listen to the tray's disconnect", e));
    return () => {
      cancelled = true;
      stop?.();
    };
  }, []);
}
