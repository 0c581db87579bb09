// Token counts in the short form the panels show.

export function formatTokens(count: number | null | undefined): string {
  if (count === null || count === undefined || !Number.isFinite(count)) return "-";
  if (count >= 1_000_000) return `${(count / 1_000_000).toFixed(1)}M`;
  if (count >= 10_000) return `${(count / 1_000).toFixed(1)}k`;
  // Both UI languages group by thousands with a comma; the process's own locale (often C) may not group.
  return Math.round(count).toLocaleString("en-US");
}
