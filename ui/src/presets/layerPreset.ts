// The one record every layer preset becomes, whatever its source, and the one validator it passes through.
import { toBehaviorNode } from "../keymap";

export type PresetSource = "official" | "builtin" | "shared";
export type PresetPlatform = "mobile" | "desktop";

export interface PresetKey {
  keyPosition: number;
  behavior: string;
  param1: number;
  param2: number;
  behaviorNode?: string;
  behaviorLabel?: string;
  label?: string;
  previewOnly: boolean;
}

export interface PresetSensorBinding {
  sensorIndex: number;
  behavior: string;
  param1: number;
  param2: number;
}

export interface LayerPreset {
  schema: 1;
  id: string;
  name: string;
  source: PresetSource;
  tags?: string[];
  sensor?: string;
  sensorBindings?: PresetSensorBinding[];
  keys: PresetKey[];
  platform?: PresetPlatform;
  icons?: PresetPlatform[];
  note?: string;
  harness?: string;
}

export const MAX_PRESET_KEYS = 128;
export const MAX_PRESET_SENSOR_BINDINGS = 32;
const MAX_KEY_POSITION = 255;
const MAX_SENSOR_INDEX = 31;
const MAX_TAGS = 16;
const MAX_ICONS = 2;
const TEXT_MAX = 64;
const TAG_MAX = 32;
const NOTE_MAX = 200;
const HARNESS_MAX = 32;
const PARAM_MAX = 4294967295;

const SOURCES: readonly string[] = ["official", "builtin", "shared"];
const PLATFORMS: readonly string[] = ["mobile", "desktop"];
// Letters and digits of any script, blanks, "_", ".", "/" and "-".
const BEHAVIOR_TEXT = /^[\p{L}\p{N}\s_./-]+$/u;

type Raw = Record<string, unknown>;

const isObject = (value: unknown): value is Raw => typeof value === "object" && value !== null && !Array.isArray(value);
const cut = (text: string, max: number) => text.slice(0, max);
const textOf = (value: unknown, max: number) => (typeof value === "string" ? cut(value, max) : undefined);
const isWholeIn = (value: unknown, max: number): value is number =>
  typeof value === "number" && Number.isInteger(value) && value >= 0 && value <= max;

/** The firmware node of a preset behaviour, or nothing when the text is not an acceptable name. */
function behaviorOf(value: unknown): string | undefined {
  if (typeof value !== "string") return undefined;
  const trimmed = value.trim();
  if (trimmed.length < 1 || trimmed.length > TEXT_MAX || !BEHAVIOR_TEXT.test(trimmed)) return undefined;
  return toBehaviorNode(trimmed);
}

export function presetParam(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return 0;
  return Math.min(PARAM_MAX, Math.max(0, Math.trunc(value)));
}

function validKey(raw: unknown): PresetKey | undefined {
  if (!isObject(raw) || !isWholeIn(raw.keyPosition, MAX_KEY_POSITION)) return undefined;
  const previewOnly = raw.previewOnly === true;
  const behavior = behaviorOf(raw.behavior);
  if (behavior === undefined && !previewOnly) return undefined;
  const key: PresetKey = {
    keyPosition: raw.keyPosition,
    behavior: behavior ?? "",
    param1: presetParam(raw.param1),
    param2: presetParam(raw.param2),
    previewOnly,
  };
  const behaviorNode = textOf(raw.behaviorNode, TEXT_MAX);
  const behaviorLabel = textOf(raw.behaviorLabel, TEXT_MAX);
  const label = textOf(raw.label, TEXT_MAX);
  if (behaviorNode !== undefined) key.behaviorNode = behaviorNode;
  if (behaviorLabel !== undefined) key.behaviorLabel = behaviorLabel;
  if (label !== undefined) key.label = label;
  return key;
}

function validSensorBinding(raw: unknown): PresetSensorBinding | undefined {
  if (!isObject(raw) || !isWholeIn(raw.sensorIndex, MAX_SENSOR_INDEX)) return undefined;
  const behavior = behaviorOf(raw.behavior);
  if (behavior === undefined) return undefined;
  return { sensorIndex: raw.sensorIndex, behavior, param1: presetParam(raw.param1), param2: presetParam(raw.param2) };
}

function validEntries<T>(raw: unknown, limit: number, valid: (entry: unknown) => T | undefined): T[] {
  if (!Array.isArray(raw)) return [];
  return raw.slice(0, limit).flatMap((entry) => {
    const kept = valid(entry);
    return kept === undefined ? [] : [kept];
  });
}

function optionalFields(raw: Raw): Partial<LayerPreset> {
  const fields: Partial<LayerPreset> = {};
  if (Array.isArray(raw.tags))
    fields.tags = raw.tags
      .filter((tag): tag is string => typeof tag === "string")
      .slice(0, MAX_TAGS)
      .map((tag) => cut(tag, TAG_MAX));
  const sensor = textOf(raw.sensor, TEXT_MAX);
  if (sensor !== undefined) fields.sensor = sensor;
  if (typeof raw.platform === "string" && PLATFORMS.includes(raw.platform))
    fields.platform = raw.platform as PresetPlatform;
  if (Array.isArray(raw.icons)) {
    const icons = raw.icons
      .filter((icon): icon is PresetPlatform => typeof icon === "string" && PLATFORMS.includes(icon))
      .slice(0, MAX_ICONS);
    if (icons.length > 0) fields.icons = icons;
  }
  if (typeof raw.note === "string") fields.note = cut(raw.note.trim(), NOTE_MAX);
  const harness = typeof raw.harness === "string" ? cut(raw.harness.trim(), HARNESS_MAX) : "";
  if (harness) fields.harness = harness;
  return fields;
}

/** A preset from any outside value, or nothing; bad entries are dropped, never raised. */
export function validateLayerPreset(raw: unknown, defaultSource: PresetSource = "official"): LayerPreset | undefined {
  if (!isObject(raw) || raw.schema !== 1) return undefined;
  const id = typeof raw.id === "string" ? cut(raw.id, TEXT_MAX) : "";
  const name = typeof raw.name === "string" ? cut(raw.name.trim(), TEXT_MAX) : "";
  if (!id || !name) return undefined;
  const keys = validEntries(raw.keys, MAX_PRESET_KEYS, validKey);
  const sensorBindings = validEntries(raw.sensorBindings, MAX_PRESET_SENSOR_BINDINGS, validSensorBinding);
  if (keys.length === 0 && sensorBindings.length === 0) return undefined;
  const source =
    typeof raw.source === "string" && SOURCES.includes(raw.source) ? (raw.source as PresetSource) : defaultSource;
  const { tags, sensor, platform, icons, note, harness } = optionalFields(raw);
  return {
    schema: 1,
    id,
    name,
    source,
    ...(tags ? { tags } : {}),
    ...(sensor !== undefined ? { sensor } : {}),
    ...(sensorBindings.length > 0 ? { sensorBindings } : {}),
    keys,
    ...(platform ? { platform } : {}),
    ...(icons ? { icons } : {}),
    ...(note !== undefined ? { note } : {}),
    ...(harness ? { harness } : {}),
  };
}

const HARNESS_TAG = "harness";
const HARNESS_ID = /^harness-([A-Za-z0-9]+)$/;

export function isHarnessPreset(preset: LayerPreset): boolean {
  if (typeof preset.harness === "string" && preset.harness.trim() !== "") return true;
  return (preset.tags ?? []).some((tag) => tag.trim().toLowerCase() === HARNESS_TAG);
}

/** The agent a preset belongs to, lower-cased; none for a preset of no agent. */
export function presetHarnessId(preset: LayerPreset): string | undefined {
  const harness = preset.harness?.trim().toLowerCase();
  if (harness) return harness;
  if (!isHarnessPreset(preset)) return undefined;
  return HARNESS_ID.exec(preset.id)?.[1]?.toLowerCase();
}
