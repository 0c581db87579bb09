// Each agent's colour in charts, by its place in the agent list.
import { HARNESS_LIST } from "./harnesses";

const COLORS = ["#3b82f6", "#22c55e", "#f59e0b", "#a855f7", "#ef4444", "#14b8a6", "#eab308"];

export function harnessColor(id: string): string {
  const index = HARNESS_LIST.findIndex((h) => h.id === id);
  return COLORS[index >= 0 ? index : COLORS.length - 1];
}
