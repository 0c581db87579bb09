// What the capsule page reads: the monitor's live data, and in the shell the capsule's preferences.
import { useEffect, useState } from "react";
import { DEFAULT_FLOATING_CONFIG, fetchLive, type FloatingConfig, type MonitorLiveData } from "../monitor";
import { floatingGetConfig, floatingTransparencySupported, isFloatingSupported } from "./floatingCommands";
import { startLivePoll } from "./livePoll";

export const CONFIG_POLL_MS = 3000;
const OPAQUE_CLASS = "lv-floating-opaque";

export interface LiveState {
  live: MonitorLiveData | null;
  /** The last round failed; `live` still holds the last good answer. */
  failed: boolean;
}

export function useLiveData(): LiveState {
  const [state, setState] = useState<LiveState>({ live: null, failed: false });
  useEffect(
    () =>
      startLivePoll({
        fetch: fetchLive,
        onData: (live) => setState({ live, failed: false }),
        onFailure: () => setState((s) => (s.failed ? s : { ...s, failed: true })),
      }),
    [],
  );
  return state;
}

/** The capsule's preferences, read again every 3 s, and the opaque body without a compositor. */
export function useCapsuleConfig(onError: (error: unknown) => void): FloatingConfig {
  const [config, setConfig] = useState<FloatingConfig>(DEFAULT_FLOATING_CONFIG);
  useEffect(() => {
    if (!isFloatingSupported()) return;
    let mounted = true;
    const read = () =>
      floatingGetConfig().then(
        (answer) => {
          if (!mounted || typeof answer !== "object" || answer === null) return;
          const next = { ...DEFAULT_FLOATING_CONFIG, ...answer };
          setConfig((current) => (JSON.stringify(current) === JSON.stringify(next) ? current : next));
        },
        (e) => mounted && onError(e),
      );
    void read();
    const poll = setInterval(read, CONFIG_POLL_MS);
    floatingTransparencySupported().then(
      (supported) => mounted && supported === false && document.body.classList.add(OPAQUE_CLASS),
      (e) => mounted && onError(e),
    );
    return () => {
      mounted = false;
      clearInterval(poll);
      document.body.classList.remove(OPAQUE_CLASS);
    };
    // onError is a state setter of the page: it never changes.
  }, [onError]);
  return config;
}
