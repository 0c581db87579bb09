// Immutable updates of the editor's copy of the keymap after an accepted edit.
import { produce } from "immer";
import type { keymap_BehaviorBinding, keymap_Keymap } from "../../device";

type Recipe = (keymap: keymap_Keymap) => keymap_Keymap;

const onLayer = (layerId: number, change: (layer: keymap_Keymap["layers"][number]) => void): Recipe =>
  produce((draft: keymap_Keymap) => {
    const layer = draft.layers.find((l) => l.id === layerId);
    if (layer) change(layer);
  });

export const withBinding = (layerId: number, keyPosition: number, binding: keymap_BehaviorBinding): Recipe =>
  onLayer(layerId, (layer) => {
    if (keyPosition < layer.bindings.length) layer.bindings[keyPosition] = { ...binding };
  });

export const withSensorBinding = (layerId: number, sensor: number, binding: keymap_BehaviorBinding): Recipe =>
  onLayer(layerId, (layer) => {
    layer.sensorBindings ??= [];
    for (let i = layer.sensorBindings.length; i < sensor; i++)
      layer.sensorBindings.push({ behaviorId: 0, param1: 0, param2: 0 });
    layer.sensorBindings[sensor] = { ...binding };
  });

export const withKeyName = (layerId: number, keyPosition: number, name: string): Recipe =>
  onLayer(layerId, (layer) => {
    layer.keyNames ??= [];
    const entry = layer.keyNames.find((k) => k.keyPosition === keyPosition);
    if (entry) entry.name = name;
    else layer.keyNames.push({ keyPosition, name });
  });

export const withLayerName = (layerId: number, name: string): Recipe =>
  onLayer(layerId, (layer) => {
    layer.name = name;
  });

export function keyNameOf(layer: keymap_Keymap["layers"][number] | undefined, position: number): string {
  return layer?.keyNames.find((k) => k.keyPosition === position)?.name ?? "";
}
