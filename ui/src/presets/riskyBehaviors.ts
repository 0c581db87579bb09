// Behaviours that can reset the keypad, start its bootloader or clear its Bluetooth bonds. A preset that
// binds one of them is applied only after the user confirms it. (No built-in preset binds any of them, so
// this only ever stops presets from the store, share codes and imports.)
import { toBehaviorNode } from "../keymap";
import type { LayerPreset } from "./layerPreset";

export const RISKY_BEHAVIOR_NODES: readonly string[] = ["sys_reset", "bootloader", "bt"];

/** The risky behaviours a preset would write, each once, in order of first appearance. */
export function riskyBehaviors(preset: LayerPreset): string[] {
  const written = [...preset.keys.filter((key) => !key.previewOnly), ...(preset.sensorBindings ?? [])];
  const nodes = written.map((binding) => toBehaviorNode(binding.behavior));
  return [...new Set(nodes.filter((node) => RISKY_BEHAVIOR_NODES.includes(node)))];
}
