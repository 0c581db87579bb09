// The user's imported presets in local storage, newest first; whatever is stored is validated again on reading.
import { validateLayerPreset, type LayerPreset } from "./layerPreset";

export const IMPORTED_PRESETS_KEY = "lv.layerPresets.imported";

export function readImportedPresets(storage: Storage = localStorage): LayerPreset[] {
  try {
    const stored: unknown = JSON.parse(storage.getItem(IMPORTED_PRESETS_KEY) ?? "[]");
    if (!Array.isArray(stored)) return [];
    return stored.flatMap((entry) => validateLayerPreset(entry, "shared") ?? []);
  } catch {
    return [];
  }
}

export function writeImportedPresets(presets: readonly LayerPreset[], storage: Storage = localStorage): void {
  try {
    storage.setItem(IMPORTED_PRESETS_KEY, JSON.stringify(presets));
  } catch (error) {
    console.warn("Imported presets were not stored", error);
  }
}

/** The new preset at the front, an earlier one with the same id dropped. */
export function withImported(list: readonly LayerPreset[], preset: LayerPreset): LayerPreset[] {
  return [preset, ...list.filter((held) => held.id !== preset.id)];
}
