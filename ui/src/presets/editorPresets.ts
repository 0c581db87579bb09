// The presets as the editor hosts them: the rail, a layer's share code and the monitor's layer map.
import type { PresetSlot } from "../keymap";
import { useLayerHarnessMapping } from "../monitor";
import { presetHarnessId } from "./layerPreset";
import { layerShareCode } from "./layerShare";
import { PresetRailArea } from "./PresetRailArea";
import { behaviorNodes } from "./presetFromLayer";
import { useViewPresets } from "./useViewPresets";

function useLayerMapping(layers: Parameters<PresetSlot["useLayerMapping"]>[0]) {
  const viewPresets = useViewPresets();
  useLayerHarnessMapping(layers, viewPresets, presetHarnessId);
}

export const EDITOR_PRESETS: PresetSlot = {
  Rail: PresetRailArea,
  layerShareCode: (layer, behaviors, icons) => layerShareCode(layer, behaviorNodes(behaviors), icons),
  useLayerMapping,
};
