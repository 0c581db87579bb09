// A keypad layer as a share code: its known, non-empty bindings, never the layer-switch keys.
import type { behaviors_GetBehaviorDetailsResponse, keymap_Layer } from "../../device";
import { encodeShareCode, type SharedKey, type SharedKnobBinding } from "../../presets";
import { withoutLayerSwitchKeys } from "../layerSwitchKeys";
import { keyNameOf } from "../view/keymapUpdates";
import type { Platform } from "./PlatformIcon";

export type BehaviorNodeOf = (behaviorId: number) => string | undefined;

/** The firmware node of a behaviour; unknown when its details were not read or name no identifier. */
export function behaviorNodes(behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>): BehaviorNodeOf {
  return (behaviorId) => behaviors.get(behaviorId)?.identifier.trim() || undefined;
}

export function layerShareKeys(layer: keymap_Layer, nodeOf: BehaviorNodeOf): SharedKey[] {
  const keys = layer.bindings.flatMap((binding, keyPosition) => {
    const behavior = binding.behaviorId === 0 ? undefined : nodeOf(binding.behaviorId);
    if (!behavior) return [];
    const label = keyNameOf(layer, keyPosition).trim();
    return [
      { keyPosition, behavior, param1: binding.param1 ?? 0, param2: binding.param2 ?? 0, ...(label ? { label } : {}) },
    ];
  });
  return withoutLayerSwitchKeys(keys);
}

export function layerShareKnobs(layer: keymap_Layer, nodeOf: BehaviorNodeOf): SharedKnobBinding[] {
  return (layer.sensorBindings ?? []).flatMap((binding, sensorIndex) => {
    const behavior = binding.behaviorId === 0 ? undefined : nodeOf(binding.behaviorId);
    return behavior ? [{ sensorIndex, behavior, param1: binding.param1 ?? 0, param2: binding.param2 ?? 0 }] : [];
  });
}

/** The share code of a layer, or nothing when it holds no binding worth sharing. */
export function layerShareCode(layer: keymap_Layer, nodeOf: BehaviorNodeOf, icons: Platform[]): string | undefined {
  const keys = layerShareKeys(layer, nodeOf);
  const knobs = layerShareKnobs(layer, nodeOf);
  if (keys.length === 0 && knobs.length === 0) return undefined;
  return encodeShareCode({
    name: layer.name || "Layer",
    keys,
    ...(knobs.length > 0 ? { sensorBindings: knobs } : {}),
    ...(icons[0] ? { platform: icons[0] } : {}),
    icons,
  });
}
