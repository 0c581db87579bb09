// The monitor's daily token history, read now and every minute, with its month totals.
import { useCallback, useEffect, useMemo, useState } from "react";
import { fetchHarnessHistory, fetchHistory, historyTokens, type DailyHistory } from "./liveData";

export const REFRESH_MS = 60_000;

/** The newer per-agent history when it has a day; else the older form, converted. */
export async function loadHistory(signal?: AbortSignal): Promise<DailyHistory> {
  try {
    const history = await fetchHarnessHistory(signal);
    if (Object.keys(history).length > 0) return history;
  } catch {
    // the older form below is the fallback
  }
  const older = await fetchHistory(signal);
  const history: DailyHistory = {};
  if (typeof older === "object" && older !== null && !Array.isArray(older))
    for (const [day, value] of Object.entries(older)) history[day] = historyTokens(value);
  return history;
}

/** Month key ("YYYY-MM") -> agent -> tokens. */
export function monthTotals(byDay: DailyHistory | null): Record<string, Record<string, number>> {
  const months: Record<string, Record<string, number>> = {};
  for (const [day, counts] of Object.entries(byDay ?? {})) {
    const month = (months[day.slice(0, 7)] ??= {});
    for (const [id, count] of Object.entries(counts))
      if (typeof count === "number") month[id] = (month[id] ?? 0) + count;
  }
  return months;
}

export function useHarnessHistory(enabled = true) {
  const [byDay, setByDay] = useState<DailyHistory | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState(false);
  const [generation, setGeneration] = useState(0);

  useEffect(() => {
    if (!enabled) return;
    const controller = new AbortController();
    const load = async () => {
      try {
        const history = await loadHistory(controller.signal);
        if (controller.signal.aborted) return;
        setByDay(history);
        setError(false);
      } catch {
        if (controller.signal.aborted) return;
        setError(true);
      }
      setLoading(false);
    };
    setLoading(true);
    void load();
    const timer = setInterval(() => void load(), REFRESH_MS);
    return () => {
      controller.abort();
      clearInterval(timer);
    };
  }, [enabled, generation]);

  const reload = useCallback(() => setGeneration((g) => g + 1), []);
  const byMonth = useMemo(() => monthTotals(byDay), [byDay]);
  return { byDay, byMonth, loading, error, reload };
}
