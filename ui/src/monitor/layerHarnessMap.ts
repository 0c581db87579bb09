// Which agent each keypad layer belongs to, from the layers' names and the agent presets.
import { isMonitorHarnessId } from "./harnesses";
import type { LayerHarnessMap } from "./monitorCommands";

export interface NamedLayer {
  id: number;
  name: string;
}

const FIXED_LAYERS: Record<number, string> = { 1: "codex", 2: "workbuddy" };
const MAX_LAYER = 15;

const NAME_ALIASES: Record<string, string> = {
  zcode: "zcode",
  智谱: "zcode",
  claude: "claude",
  "claude code": "claude",
  deepseek: "deepseek",
  "deepseek harness": "deepseek",
  trae: "trae",
  "trae agent": "trae",
  workbuddy: "workbuddy",
  "work buddy": "workbuddy",
};

const key = (name: string) => name.trim().toLowerCase();

/** Preset name -> agent, for the presets of monitorable agents; a later preset of the same name wins. */
function presetAgents<P extends { name: string }>(
  presets: readonly P[],
  presetHarnessId: (preset: P) => string | null | undefined,
): Map<string, string> {
  const agents = new Map<string, string>();
  for (const preset of presets) {
    const agent = presetHarnessId(preset);
    const name = key(preset.name ?? "");
    if (name && isMonitorHarnessId(agent)) agents.set(name, agent as string);
  }
  return agents;
}

function agentOfName(name: string, presets: Map<string, string>): string | undefined {
  const k = key(name ?? "");
  if (NAME_ALIASES[k]) return NAME_ALIASES[k];
  if (isMonitorHarnessId(k)) return k;
  return presets.get(k);
}

/**
 * The layer map the monitor follows: layers 1 and 2 are fixed to codex and workbuddy; layers 3 to 15 are
 * matched by name. `presetHarnessId` tells the agent a preset belongs to.
 */
export function buildLayerHarnessMap<P extends { name: string }>(
  layers: readonly NamedLayer[] | null | undefined,
  presets: readonly P[],
  presetHarnessId: (preset: P) => string | null | undefined,
): LayerHarnessMap {
  const mapping: LayerHarnessMap = {};
  if (!layers?.length) return mapping;
  const agents = presetAgents(presets, presetHarnessId);
  for (const layer of layers) {
    if (!Number.isInteger(layer.id) || layer.id < 1 || layer.id > MAX_LAYER) continue;
    const agent = FIXED_LAYERS[layer.id] ?? agentOfName(layer.name, agents);
    if (agent) mapping[String(layer.id)] = agent;
  }
  return mapping;
}
