// The coding agents ("harnesses") the monitor knows, with the names shown for them and their modes.

export interface HarnessEntry {
  id: string;
  label: string;
  layerName: string;
  /** The keypad layer this agent is fixed to, when it has one. */
  layerHints?: readonly number[];
  /** The agent preset that sets up its layer, when it has one. */
  preset?: string;
  monitorable: boolean;
}

export const HARNESS_LIST: readonly HarnessEntry[] = [
  { id: "codex", label: "Codex", layerName: "Codex", layerHints: [1], monitorable: true },
  { id: "workbuddy", label: "Work Buddy", layerName: "WorkBuddy", layerHints: [2], monitorable: true },
  { id: "claude", label: "Claude", layerName: "Claude", preset: "harness-claude", monitorable: true },
  { id: "qwen", label: "千问", layerName: "千问", preset: "harness-qwen", monitorable: false },
  { id: "zcode", label: "智谱", layerName: "智谱", preset: "harness-zcode", monitorable: true },
  { id: "trae", label: "Trae", layerName: "Trae", preset: "harness-trae", monitorable: true },
  { id: "deepseek", label: "DeepSeek", layerName: "DeepSeek", preset: "harness-deepseek", monitorable: true },
];

export const HARNESS_IDS: readonly string[] = HARNESS_LIST.map((h) => h.id);
export const MONITOR_HARNESS_LIST: readonly HarnessEntry[] = HARNESS_LIST.filter((h) => h.monitorable);
export const MONITOR_HARNESS_IDS: readonly string[] = MONITOR_HARNESS_LIST.map((h) => h.id);

export const HARNESS_MODES = ["auto", "codex", "workbuddy", "claude", "zcode", "deepseek", "trae", "off"] as const;
export type HarnessMode = (typeof HARNESS_MODES)[number];

export function isMonitorHarnessId(id: unknown): boolean {
  return typeof id === "string" && MONITOR_HARNESS_IDS.includes(id);
}

export function isHarnessId(id: unknown): boolean {
  return typeof id === "string" && HARNESS_IDS.includes(id);
}

function entry(id: string): HarnessEntry | undefined {
  return HARNESS_LIST.find((h) => h.id === id);
}

export function harnessLabel(id: string): string {
  return id ? (entry(id)?.label ?? id) : "";
}

export function harnessLayerName(id: string): string {
  return id ? (entry(id)?.layerName ?? id) : "";
}

/** A mode text the monitor reported, as one of the modes; anything unknown is codex. */
export function toHarnessMode(text: unknown): HarnessMode {
  return (HARNESS_MODES as readonly unknown[]).includes(text) ? (text as HarnessMode) : "codex";
}
