// The token panel's own read of the monitor's live data: every few seconds, each read given a deadline,
// whether or not monitoring is on. A failure keeps the last answer.
import { useCallback, useEffect, useState } from "react";
import { fetchLive, LIVE_POLL_MS, type MonitorLiveData } from "./liveData";

export const LIVE_ABORT_MS = 2500;

/** "error" is the first failure after a success; every other failure is "offline". */
export type LiveStatus = "loading" | "ok" | "error" | "offline";

export function useLiveTokens() {
  const [live, setLive] = useState<MonitorLiveData | null>(null);
  const [status, setStatus] = useState<LiveStatus>("loading");
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let inFlight: AbortController | undefined;
    const attempt = async () => {
      inFlight = new AbortController();
      const deadline = setTimeout(() => inFlight?.abort(), LIVE_ABORT_MS);
      try {
        const answer = await fetchLive(inFlight.signal);
        if (stopped) return;
        setLive(answer);
        setStatus("ok");
      } catch {
        if (stopped) return;
        setStatus((previous) => (previous === "ok" ? "error" : "offline"));
      } finally {
        clearTimeout(deadline);
      }
      timer = setTimeout(() => void attempt(), LIVE_POLL_MS);
    };
    void attempt();
    return () => {
      stopped = true;
      inFlight?.abort();
      clearTimeout(timer);
    };
  }, [generation]);

  const restart = useCallback(() => setGeneration((g) => g + 1), []);
  return { live, status, restart };
}
