// How the keypad's behaviours are grouped and offered for a key.
import type { DictionaryKey } from "../../toolkit/i18n";
import type { behaviors_GetBehaviorDetailsResponse } from "../../device";
import { behaviorNameZh } from "./behaviorZh";

export type BehaviorDetails = behaviors_GetBehaviorDetailsResponse;

export const BEHAVIOR_CATEGORIES = [
  "common",
  "keys",
  "layers",
  "mouse",
  "wireless_output",
  "lighting",
  "system_power",
  "custom",
] as const;

export type BehaviorCategory = (typeof BEHAVIOR_CATEGORIES)[number];

export const BEHAVIOR_CATEGORY_I18N_KEYS: Record<BehaviorCategory, DictionaryKey> = {
  common: "behaviorCategoryCommon",
  keys: "behaviorCategoryKeys",
  layers: "behaviorCategoryLayers",
  mouse: "behaviorCategoryMouse",
  wireless_output: "behaviorCategoryWirelessOutput",
  lighting: "behaviorCategoryLighting",
  system_power: "behaviorCategorySystemPower",
  custom: "behaviorCategoryCustom",
};

const CATEGORY_MEMBERS: Array<[Exclude<BehaviorCategory, "common" | "custom">, string[]]> = [
  ["keys", ["kp", "key_chord", "apple_fn", "mt", "kt", "sk", "gresc", "caps_word", "key_repeat"]],
  ["layers", ["to", "mo", "tog", "lt", "sl"]],
  ["mouse", ["mkp", "mmv", "msc", "mouse_move", "mouse_scroll"]],
  ["wireless_output", ["bt", "out", "ext_power"]],
  ["lighting", ["rgb_ug", "rg2", "bl"]],
  ["system_power", ["sys_reset", "reset", "bootloader", "soft_off", "z_so_off", "studio_unlock"]],
];

export const COMMON_BEHAVIOR_IDENTIFIERS = [
  "kp",
  "key_chord",
  "apple_fn",
  "to",
  "mo",
  "tog",
  "trans",
  "none",
  "user_macro",
  "bt",
];

/** Knob-only behaviours, never offered for a key. */
export const SENSOR_BEHAVIOR_IDENTIFIERS = [
  "enc_custom",
  "enc_key_pair",
  "enc_scroll_pair",
  "enc_move_pair",
  "enc_button_pair",
  "enc_macro_pair",
  "scroll_encoder",
  "scroll_encoder_tk",
];

export interface LayerChoice {
  id: number;
  name: string;
  system?: boolean;
}

/** The firmware's system layers, extra targets of Toggle Layer only. */
export const SYSTEM_TOGGLE_LAYER_TARGETS: LayerChoice[] = [
  { id: 10, name: "Menu", system: true },
  { id: 11, name: "Monitor", system: true },
];

export const TOGGLE_LAYER_NAMES = ["Toggle Layer", "toggle_layer", "tog", "切换层开关"];

export function behaviorCategory(identifier: string): Exclude<BehaviorCategory, "common"> {
  return CATEGORY_MEMBERS.find(([, members]) => members.includes(identifier))?.[0] ?? "custom";
}

export interface PaletteItem {
  id: number;
  name: string;
  identifier: string;
  zh?: string;
  category: Exclude<BehaviorCategory, "common">;
  common: boolean;
  searchText: string;
}

export const normalizedIdentifier = (details: BehaviorDetails) => details.identifier.trim().toLowerCase();

export function paletteItem(details: BehaviorDetails, chinese: boolean): PaletteItem {
  const identifier = normalizedIdentifier(details);
  const zh = chinese ? behaviorNameZh(details.displayName, details.identifier) : undefined;
  return {
    id: details.id,
    name: details.displayName,
    identifier,
    zh,
    category: behaviorCategory(identifier),
    common: COMMON_BEHAVIOR_IDENTIFIERS.includes(identifier),
    searchText: [zh, details.displayName, identifier].filter(Boolean).join(" ").toLowerCase(),
  };
}

export const paletteLabel = (item: PaletteItem) => item.zh ?? item.name;

/** The behaviours a key may take, sorted by their shown label. */
export function keyPaletteItems(behaviors: BehaviorDetails[], chinese: boolean, locale: string): PaletteItem[] {
  const collator = new Intl.Collator(locale);
  return behaviors
    .filter((b) => !SENSOR_BEHAVIOR_IDENTIFIERS.includes(normalizedIdentifier(b)))
    .map((b) => paletteItem(b, chinese))
    .sort((a, b) => collator.compare(paletteLabel(a), paletteLabel(b)));
}

export function itemsOfBehaviorCategory(
  items: PaletteItem[],
  category: BehaviorCategory,
  query: string,
): PaletteItem[] {
  const q = query.trim().toLowerCase();
  if (q) return items.filter((i) => i.searchText.includes(q));
  return items.filter((i) => (category === "common" ? i.common : i.category === category));
}
