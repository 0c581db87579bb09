// Layer presets: the record and its validator, share codes, the sources of presets and applying one.
export * from "./shareCode";
export * from "./layerPreset";
export * from "./presetFromLayer";
export * from "./officialPresets";
export * from "./applyPreset";
export { LayerPresetRail, type LayerPresetRailProps } from "./LayerPresetRail";
export { useViewPresets } from "./useViewPresets";
export { EDITOR_PRESETS } from "./editorPresets";
