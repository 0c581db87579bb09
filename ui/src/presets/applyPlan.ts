// What applying a preset would write to a given keypad, worked out before anything is sent.
import type { behaviors_GetBehaviorDetailsResponse } from "../device";
import { toBehaviorLabel, toBehaviorNode } from "../keymap";
import { isLayerSwitchKeyPosition } from "../keymap";
import { layerNameByteLimit, truncateLayerNameToBytes } from "../keymap";
import {
  presetHarnessId,
  type LayerPreset,
  type PresetKey,
  type PresetPlatform,
  type PresetSensorBinding,
} from "./layerPreset";

export type BehaviorLookup = Map<string, number>;

/** Text to behaviour id, from every behaviour whose details were read; a later id wins a shared text. */
export function behaviorLookup(behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>): BehaviorLookup {
  const lookup: BehaviorLookup = new Map();
  const ordered = [...behaviors.values()].sort((a, b) => a.id - b.id);
  for (const behavior of ordered) {
    const texts = [
      behavior.identifier,
      behavior.displayName,
      toBehaviorNode(behavior.identifier),
      toBehaviorNode(behavior.displayName),
      toBehaviorLabel(behavior.displayName),
    ];
    for (const text of texts) {
      const trimmed = text.trim();
      if (trimmed) lookup.set(trimmed, behavior.id);
    }
  }
  return lookup;
}

export const lookupBehavior = (lookup: BehaviorLookup, behavior: string) => lookup.get(toBehaviorNode(behavior));

/** The keys an apply writes: never a preview-only key, never a layer-switch key, never one without a behaviour. */
export function writtenKeys(preset: LayerPreset): PresetKey[] {
  return preset.keys.filter(
    (key) => !key.previewOnly && key.behavior !== "" && !isLayerSwitchKeyPosition(key.keyPosition),
  );
}

export interface ApplyPlan {
  keys: PresetKey[];
  sensorBindings: PresetSensorBinding[];
  skippedSensorBehaviors: string[];
  unsupported: string[];
  layerName: string;
  icons: PresetPlatform[];
  deviceIcon: number;
}

const DEVICE_ICON: Record<PresetPlatform, number> = { mobile: 0, desktop: 1 };
const NO_ICON = 3;

export function presetIcons(preset: LayerPreset): PresetPlatform[] {
  if (preset.icons && preset.icons.length > 0) return [...preset.icons];
  return preset.platform ? [preset.platform] : [];
}

export function presetLayerName(
  preset: LayerPreset,
  maxLayerNameLength: number | undefined,
  harnessLayerName: (id: string) => string,
): string {
  const harness = presetHarnessId(preset);
  const name = (harness ? harnessLayerName(harness) : "") || preset.name;
  return truncateLayerNameToBytes(name, layerNameByteLimit(maxLayerNameLength));
}

export function planApply(
  preset: LayerPreset,
  lookup: BehaviorLookup,
  maxLayerNameLength: number | undefined,
  harnessLayerName: (id: string) => string,
): ApplyPlan {
  const supported = (behavior: string) => lookupBehavior(lookup, behavior) !== undefined;
  const sensors = preset.sensorBindings ?? [];
  const keys = writtenKeys(preset);
  const keyBehaviors = [...new Set(keys.map((key) => key.behavior))];
  const icons = presetIcons(preset);
  return {
    keys,
    sensorBindings: sensors.filter((binding) => supported(binding.behavior)),
    skippedSensorBehaviors: sensors
      .filter((binding) => !supported(binding.behavior))
      .map((binding) => binding.behavior),
    unsupported: keyBehaviors.filter((behavior) => !supported(behavior)),
    layerName: presetLayerName(preset, maxLayerNameLength, harnessLayerName),
    icons,
    deviceIcon: icons[0] ? DEVICE_ICON[icons[0]] : NO_ICON,
  };
}
