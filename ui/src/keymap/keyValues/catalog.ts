// The choosable key values: keyboard keys, actionable consumer controls and, when asked, Apple Fn,
// with labels, categories, a fixed order and the text the search looks in.
import type { DictionaryKey } from "../../toolkit/i18n";
import { hid_usage_get_label_zh } from "./chineseLabels";
import { hid_usage_get_label } from "./hidLabels";
import { APPLE_FN_VALUE, keyValueId, sameKeyValue, type KeyValue, type KeyValueKind } from "./keyValue";
import { CONSUMER_PAGE, KEYBOARD_PAGE, usagesOfPage } from "./usagePages";

export const KEY_VALUE_CATEGORIES = [
  "common",
  "letters_numbers",
  "editing_navigation",
  "function_keys",
  "modifiers",
  "media_volume",
  "system_power",
  "browser_apps",
  "advanced",
] as const;

export type KeyValueCategory = (typeof KEY_VALUE_CATEGORIES)[number];

export const CATEGORY_I18N_KEYS: Record<KeyValueCategory, DictionaryKey> = {
  common: "keyCategoryCommon",
  letters_numbers: "keyCategoryLettersNumbers",
  editing_navigation: "keyCategoryEditingNavigation",
  function_keys: "keyCategoryFunctionKeys",
  modifiers: "keyCategoryModifiers",
  media_volume: "keyCategoryMediaVolume",
  system_power: "keyCategorySystemPower",
  browser_apps: "keyCategoryBrowserApps",
  advanced: "keyCategoryAdvanced",
};

export const COMMON_ORDER = [
  "key:42",
  "key:40",
  "key:44",
  "key:41",
  "key:43",
  "key:76",
  "key:80",
  "key:79",
  "key:82",
  "key:81",
  "consumer:205",
  "consumer:226",
  "consumer:233",
  "consumer:234",
  "key:227",
  "key:224",
  "key:225",
  "key:226",
];

export const TILE_LABELS_ZH: Record<string, string> = {
  "key:40": "回车",
  "key:41": "Esc",
  "key:42": "退格",
  "key:43": "Tab",
  "key:44": "空格",
  "key:70": "截屏",
  "key:73": "插入",
  "key:74": "Home",
  "key:75": "PgUp",
  "key:76": "删除",
  "key:77": "End",
  "key:78": "PgDn",
  "key:79": "→",
  "key:80": "←",
  "key:81": "↓",
  "key:82": "↑",
  "key:224": "左 Ctrl",
  "key:225": "左 Shift",
  "key:226": "左 Alt",
  "key:227": "左 Win",
  "key:228": "右 Ctrl",
  "key:229": "右 Shift",
  "key:230": "右 Alt",
  "key:231": "右 Win",
  "consumer:181": "下一曲",
  "consumer:182": "上一曲",
  "consumer:183": "停止",
  "consumer:205": "播放/暂停",
  "consumer:226": "静音",
  "consumer:233": "音量+",
  "consumer:234": "音量-",
  "apple_fn:1": "Apple Fn",
};

export const ACTIONABLE_CONSUMER_KINDS = ["OOC", "OSC", "RTC", "LC", "MC", "Sel"];

export interface KeyValueOption extends KeyValue {
  optionId: string;
  name: string;
  zh?: string;
  code?: string;
  tileLabel: string;
  category: Exclude<KeyValueCategory, "common">;
  common: boolean;
  searchText: string;
}

const inRanges = (id: number, ranges: Array<[number, number]>) => ranges.some(([lo, hi]) => id >= lo && id <= hi);

export function keyboardCategory(id: number): KeyValueOption["category"] {
  if (
    inRanges(id, [
      [4, 39],
      [45, 56],
      [83, 99],
    ])
  )
    return "letters_numbers";
  if (
    inRanges(id, [
      [58, 69],
      [104, 115],
    ])
  )
    return "function_keys";
  if (inRanges(id, [[224, 231]])) return "modifiers";
  if (
    inRanges(id, [
      [40, 44],
      [70, 82],
      [116, 126],
    ])
  )
    return "editing_navigation";
  if (inRanges(id, [[127, 129]])) return "media_volume";
  if (
    inRanges(id, [
      [101, 102],
      [130, 132],
    ])
  )
    return "system_power";
  return "advanced";
}

export function consumerCategory(id: number): KeyValueOption["category"] {
  if (
    inRanges(id, [
      [176, 255],
      [96, 115],
    ])
  )
    return "media_volume";
  if (
    inRanges(id, [
      [48, 95],
      [352, 383],
    ])
  )
    return "system_power";
  if (inRanges(id, [[384, 767]])) return "browser_apps";
  return "advanced";
}

const hex = (id: number) => `0x${id.toString(16).toUpperCase()}`;

function defaultTileLabel(kind: KeyValueKind, id: number, zh?: string, code?: string): string {
  const fixed = TILE_LABELS_ZH[`${kind}:${id}`];
  if (fixed) return fixed;
  if (kind === "key") {
    if (id >= 4 && id <= 29) return String.fromCharCode(65 + id - 4);
    if (id >= 30 && id <= 38) return String(id - 29);
    if (id === 39) return "0";
    if (id >= 58 && id <= 69) return `F${id - 57}`;
    if (id >= 104 && id <= 115) return `F${id - 91}`;
  }
  return zh ?? code ?? hex(id);
}

const searchTextOf = (parts: Array<string | undefined>) =>
  parts
    .filter((p): p is string => !!p)
    .join(" ")
    .toLowerCase();

function usageOption(kind: "key" | "consumer", page: number, id: number, usageName: string): KeyValueOption {
  const optionId = `${kind}:${id}`;
  const { zh, code } = hid_usage_get_label_zh(page, id) ?? {};
  const name = hid_usage_get_label(page, id) ?? usageName;
  const tileLabel = defaultTileLabel(kind, id, zh, code);
  return {
    kind,
    id,
    optionId,
    name,
    zh,
    code,
    tileLabel,
    category: kind === "key" ? keyboardCategory(id) : consumerCategory(id),
    common: COMMON_ORDER.includes(optionId),
    searchText: searchTextOf([zh, name, code, tileLabel]),
  };
}

export const APPLE_FN_OPTION: KeyValueOption = {
  ...APPLE_FN_VALUE,
  optionId: keyValueId(APPLE_FN_VALUE),
  name: "Apple Fn",
  zh: "Apple Fn / 地球键",
  code: "APPLE_FN",
  tileLabel: "Apple Fn",
  category: "modifiers",
  common: false,
  searchText: "apple fn globe 地球键 功能键 修饰键 modifier",
};

const KIND_ORDER: KeyValueKind[] = ["apple_fn", "consumer", "key"];

function catalogueOrder(a: KeyValueOption, b: KeyValueOption): number {
  const ca = COMMON_ORDER.indexOf(a.optionId);
  const cb = COMMON_ORDER.indexOf(b.optionId);
  if (ca >= 0 || cb >= 0) return ca < 0 ? 1 : cb < 0 ? -1 : ca - cb;
  return KIND_ORDER.indexOf(a.kind) - KIND_ORDER.indexOf(b.kind) || a.id - b.id;
}

const builtCatalogs = new Map<boolean, KeyValueOption[]>();

/** The catalogue is the same for every editor; it is built once per variant and then shared. */
export function keyValueCatalog(includeAppleFn: boolean): KeyValueOption[] {
  let catalog = builtCatalogs.get(includeAppleFn);
  if (!catalog) builtCatalogs.set(includeAppleFn, (catalog = buildKeyValueCatalog(includeAppleFn)));
  return catalog;
}

export function buildKeyValueCatalog(includeAppleFn: boolean): KeyValueOption[] {
  const keyboard = usagesOfPage(KEYBOARD_PAGE)
    .filter((u) => u.id >= 4 && u.id <= 231)
    .map((u) => usageOption("key", KEYBOARD_PAGE, u.id, u.name));
  const consumer = usagesOfPage(CONSUMER_PAGE)
    .filter((u) => u.id >= 1 && u.id <= 4095 && u.kinds.some((k) => ACTIONABLE_CONSUMER_KINDS.includes(k)))
    .map((u) => usageOption("consumer", CONSUMER_PAGE, u.id, u.name));
  const options = [...keyboard, ...consumer, ...(includeAppleFn ? [APPLE_FN_OPTION] : [])];
  return options.sort(catalogueOrder);
}

export function optionsOfCategory(options: KeyValueOption[], category: KeyValueCategory): KeyValueOption[] {
  return options.filter((o) => (category === "common" ? o.common : o.category === category));
}

export const KEY_SEARCH_LIMIT = 120;

/** Options whose search text holds the query: exact label matches first, then prefixes, then the rest. */
export function searchKeyValueOptions(options: KeyValueOption[], search: string): KeyValueOption[] {
  const query = search.trim().toLowerCase();
  const rank = (o: KeyValueOption) => {
    const labels = [o.code, o.name, o.zh, o.tileLabel].filter((l): l is string => !!l).map((l) => l.toLowerCase());
    if (labels.includes(query)) return 0;
    return labels.some((l) => l.startsWith(query)) ? 1 : 2;
  };
  const ranked = options.filter((o) => o.searchText.includes(query)).map((o) => [rank(o), o] as const);
  // Array sort is stable, so equal ranks keep catalogue order.
  return ranked.sort((a, b) => a[0] - b[0]).map(([, o]) => o);
}

/** What the table shows: the search results or the chosen category, at most 120. */
export function visibleKeyValueOptions(
  options: KeyValueOption[],
  search: string,
  category: KeyValueCategory,
): KeyValueOption[] {
  const found = search.trim() ? searchKeyValueOptions(options, search) : optionsOfCategory(options, category);
  return found.slice(0, KEY_SEARCH_LIMIT);
}

export function labelForValue(value: KeyValue, options: KeyValueOption[], chinese: boolean): string {
  const option = options.find((o) => sameKeyValue(o, value));
  if (option) return (chinese && option.zh) || option.name;
  if (value.kind === "apple_fn") return "Apple Fn";
  const page = value.kind === "key" ? KEYBOARD_PAGE : CONSUMER_PAGE;
  const zh = chinese ? hid_usage_get_label_zh(page, value.id)?.zh : undefined;
  return zh ?? hid_usage_get_label(page, value.id) ?? hex(value.id);
}

export function tileLabel(option: KeyValueOption, chinese: boolean): string {
  if (chinese) return option.tileLabel;
  if (option.kind === "key" && option.id >= 4 && option.id <= 29) return String.fromCharCode(65 + option.id - 4);
  return option.code ?? option.name;
}
