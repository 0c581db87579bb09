// Whether the keypad's own parameter descriptions accept a value or a whole binding.
import type { behaviors_BehaviorBindingParametersSet, behaviors_BehaviorParameterValueDescription } from "../../device";

export type ValueDescription = behaviors_BehaviorParameterValueDescription;
export type ParameterSet = behaviors_BehaviorBindingParametersSet;

function accepts(layerIds: number[], value: number, d: ValueDescription): boolean {
  if (d.constant !== undefined) return d.constant === value;
  if (d.range) return d.range.min <= value && value <= d.range.max;
  if (d.hidUsage) return ((value >>> 16) & 0xffff) !== 0 && (value & 0xffff) !== 0;
  if (d.layerId) return layerIds.includes(value);
  if (d.nil) return value === 0;
  console.warn("Unknown check type!", d);
  return false;
}

export function validateValue(
  layerIds: number[],
  value: number | undefined,
  descriptions: ValueDescription[],
): boolean {
  if (value === undefined) return descriptions.length === 0 || !!descriptions[0].nil;
  if (value === 0 && descriptions.length === 0) return true;
  return descriptions.some((d) => accepts(layerIds, value, d));
}

export function validateBinding(
  sets: ParameterSet[],
  layerIds: number[],
  param1: number | undefined,
  param2: number | undefined,
): boolean {
  if (!param1 && sets.every((s) => s.param1.length === 0)) return true;
  const deciding = sets.find((s) => validateValue(layerIds, param1, s.param1));
  return deciding ? validateValue(layerIds, param2, deciding.param2) : false;
}
