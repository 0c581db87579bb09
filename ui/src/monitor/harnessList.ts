// The agents ("harnesses") the monitor knows, with the labels and keypad layer names shown for them.
export interface HarnessEntry {
  id: string;
  label: string;
  layerName: string;
  layerHints?: number[];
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

const entryOf = (id: string) => HARNESS_LIST.find((entry) => entry.id === id);

export function harnessLabel(id: string): string {
  return id ? (entryOf(id)?.label ?? id) : "";
}

export function harnessLayerName(id: string): string {
  return id ? (entryOf(id)?.layerName ?? id) : "";
}
