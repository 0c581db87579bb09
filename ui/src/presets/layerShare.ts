// A keypad layer as a share code: its known, non-empty bindings, never the layer-switch keys.
import type { keymap_Layer } from "../device";
import { keyNameOf, type Platform } from "../keymap";
import { bindingsToPresetKeys, sensorBindingsToPreset, type BehaviorNodeOf } from "./presetFromLayer";
import { encodeShareCode } from "./shareCode";

/** The share code of a layer, or nothing when it holds no binding worth sharing. */
export function layerShareCode(layer: keymap_Layer, nodeOf: BehaviorNodeOf, icons: Platform[]): string | undefined {
  const keys = bindingsToPresetKeys(layer.bindings, nodeOf, (position) => keyNameOf(layer, position));
  const knobs = sensorBindingsToPreset(layer.sensorBindings ?? [], nodeOf);
  if (keys.length === 0 && knobs.length === 0) return undefined;
  return encodeShareCode({
    name: layer.name || "Layer",
    keys,
    ...(knobs.length > 0 ? { sensorBindings: knobs } : {}),
    ...(icons[0] ? { platform: icons[0] } : {}),
    icons,
  });
}
