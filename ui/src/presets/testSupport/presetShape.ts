// What every preset the validator lets through looks like, for tests that feed it generated input.
import { expect } from "vitest";
import { MAX_PRESET_KEYS, MAX_PRESET_SENSOR_BINDINGS, type LayerPreset } from "../layerPreset";

const isParam = (n: number) => Number.isInteger(n) && n >= 0 && n <= 4294967295;
const within = (text: string | undefined, max: number) => text === undefined || text.length <= max;

export function expectPresetShape(preset: LayerPreset): void {
  expect(preset.schema).toBe(1);
  expect(preset.id.length).toBeGreaterThan(0);
  expect(preset.name.length).toBeGreaterThan(0);
  expect(within(preset.id, 64) && within(preset.name, 64)).toBe(true);
  expect(["official", "builtin", "shared"]).toContain(preset.source);
  expect(preset.keys.length + (preset.sensorBindings?.length ?? 0)).toBeGreaterThan(0);
  expect(preset.keys.length).toBeLessThanOrEqual(MAX_PRESET_KEYS);
  expect(preset.sensorBindings?.length ?? 0).toBeLessThanOrEqual(MAX_PRESET_SENSOR_BINDINGS);
  for (const key of preset.keys) {
    expect(Number.isInteger(key.keyPosition) && key.keyPosition >= 0 && key.keyPosition <= 255).toBe(true);
    expect(isParam(key.param1) && isParam(key.param2)).toBe(true);
    expect(typeof key.behavior).toBe("string");
    expect(key.behavior !== "" || key.previewOnly).toBe(true);
    expect(within(key.label, 64) && within(key.behaviorNode, 64) && within(key.behaviorLabel, 64)).toBe(true);
  }
  for (const binding of preset.sensorBindings ?? []) {
    expect(Number.isInteger(binding.sensorIndex) && binding.sensorIndex >= 0 && binding.sensorIndex <= 31).toBe(true);
    expect(isParam(binding.param1) && isParam(binding.param2) && binding.behavior !== "").toBe(true);
  }
  expect((preset.tags ?? []).every((tag) => typeof tag === "string" && tag.length <= 32)).toBe(true);
  expect(preset.tags?.length ?? 0).toBeLessThanOrEqual(16);
  expect((preset.icons ?? []).every((icon) => icon === "mobile" || icon === "desktop")).toBe(true);
  expect(within(preset.note, 200) && within(preset.harness, 32) && within(preset.sensor, 64)).toBe(true);
}
