// The agents' shares of a token scope (a day or a month), as the calendar's chart and legend show them.
import { MONITOR_HARNESS_LIST } from "./harnesses";
import type { DailyHistory } from "./liveData";

export interface AgentShare {
  id: string;
  label: string;
  count: number;
  /** Whole percent. */
  share: number;
  /** Fraction of the ring, 0 to 1. */
  fraction: number;
}

export function sumCounts(counts: Record<string, number>): number {
  return Object.values(counts).reduce((total, n) => total + (typeof n === "number" ? n : 0), 0);
}

/** The sum over every day of the month `monthKey` ("YYYY-MM"). */
export function monthScope(byDay: DailyHistory | null, monthKey: string): Record<string, number> {
  const scope: Record<string, number> = {};
  for (const [day, counts] of Object.entries(byDay ?? {})) {
    if (day.slice(0, 7) !== monthKey) continue;
    for (const [id, n] of Object.entries(counts)) if (typeof n === "number") scope[id] = (scope[id] ?? 0) + n;
  }
  return scope;
}

/** Monitorable agents with tokens in the scope, largest first; equal counts keep list order. */
export function agentShares(scope: Record<string, number>): AgentShare[] {
  const total = MONITOR_HARNESS_LIST.reduce((sum, h) => sum + Math.max(0, scope[h.id] ?? 0), 0);
  return MONITOR_HARNESS_LIST.filter((h) => (scope[h.id] ?? 0) > 0)
    .map((h) => {
      const count = scope[h.id];
      return {
        id: h.id,
        label: h.label,
        count,
        share: total ? Math.round((count / total) * 100) : 0,
        fraction: total ? count / total : 0,
      };
    })
    .sort((a, b) => b.count - a.count);
}
