// What the editor hosts of the presets: they build on the editor, so the app hands them in.
import type { ComponentType } from "react";
import type { behaviors_GetBehaviorDetailsResponse, keymap_Keymap, keymap_Layer } from "../device";
import type { KeymapEditTarget } from "./edits";
import type { Platform } from "./layers/PlatformIcon";
import type { RunEdit } from "./undoRedo";

/** What the preset rail is given of the editor. */
export interface PresetRailHost {
  keymap: keymap_Keymap;
  target: KeymapEditTarget | null;
  behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>;
  run: RunEdit | null;
  setIcons: (layerId: number, platforms: Platform[]) => void;
  highlight: (layerId: number) => void;
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean) => void;
  onSave: () => Promise<boolean>;
  onDiscard: () => Promise<boolean>;
}

export interface PresetSlot {
  /** The preset rail beside the keymap; collapsed, the bar that opens it. */
  Rail: ComponentType<PresetRailHost>;
  /** The share code of a layer, or nothing when it holds no binding worth sharing. */
  layerShareCode: (
    layer: keymap_Layer,
    behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>,
    icons: Platform[],
  ) => string | undefined;
  /** Keeps the monitor's layer map in step with the held layers and the presets in view. */
  useLayerMapping: (layers: readonly keymap_Layer[] | undefined) => void;
}
