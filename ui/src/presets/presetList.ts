// The rail's list: built-in presets, replaced or extended by the remote ones, names forced by id,
// then filtered by platform and grouped.
import { isHarnessPreset, type LayerPreset } from "./layerPreset";
import { OFFICIAL_PRESETS, PRESET_NAME_OVERRIDES } from "./officialPresets";

export type PlatformFilter = "all" | "mobile" | "desktop";

export function mergePresets(
  remote: readonly LayerPreset[],
  builtIn: readonly LayerPreset[] = OFFICIAL_PRESETS,
): LayerPreset[] {
  const merged = new Map(builtIn.map((preset) => [preset.id, preset]));
  for (const preset of remote) {
    const known = merged.get(preset.id);
    merged.set(preset.id, known ? { ...preset, name: known.name } : preset);
  }
  return [...merged.values()].map((preset) =>
    Object.hasOwn(PRESET_NAME_OVERRIDES, preset.id) ? { ...preset, name: PRESET_NAME_OVERRIDES[preset.id] } : preset,
  );
}

export function passesFilter(preset: LayerPreset, filter: PlatformFilter): boolean {
  if (filter === "all") return true;
  const platforms = preset.icons && preset.icons.length > 0 ? preset.icons : preset.platform ? [preset.platform] : [];
  return platforms.includes(filter);
}

export function groupPresets(presets: readonly LayerPreset[]): { harness: LayerPreset[]; others: LayerPreset[] } {
  return { harness: presets.filter(isHarnessPreset), others: presets.filter((preset) => !isHarnessPreset(preset)) };
}
