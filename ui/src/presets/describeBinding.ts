// What a preset binding does, in words, for previews: the behaviour and its parameter, never only a label.
import { hid_usage_get_label, hid_usage_get_label_zh } from "../keymap";
import type { LanguageCode } from "../toolkit/i18n";
import { isLayerSwitchKeyPosition } from "../keymap";

interface DescribedKey {
  behavior: string;
  param1?: number;
}

const LAYER_TEXTS: Record<string, [zh: string, en: string]> = {
  mo: ["临时层", "Momentary Layer"],
  to: ["切层到", "To Layer"],
  tog: ["切层开关", "Toggle Layer"],
  sl: ["粘滞层", "Sticky Layer"],
};

const FIXED_TEXTS: Record<string, [zh: string, en: string]> = {
  mkp: ["鼠标按键", "Mouse Key Press"],
  mmv: ["鼠标移动", "Mouse Move"],
  msc: ["鼠标滚动", "Mouse Scroll"],
  trans: ["透明", "Transparent"],
  none: ["无", "None"],
};

function usageLabel(param1: number, lang: LanguageCode): string | undefined {
  const page = (param1 >>> 16) & 0xffff;
  const id = param1 & 0xffff;
  return lang === "zh" ? hid_usage_get_label_zh(page, id)?.zh : hid_usage_get_label(page, id);
}

export function describePresetBinding(key: DescribedKey, lang: LanguageCode): string {
  const n = key.param1 ?? 0;
  const pick = ([zh, en]: [string, string]) => (lang === "zh" ? zh : en);
  if (key.behavior === "kp") return usageLabel(n, lang) ?? "kp";
  if (Object.hasOwn(LAYER_TEXTS, key.behavior)) return `${pick(LAYER_TEXTS[key.behavior])} ${n}`;
  if (key.behavior === "user_macro") return `${lang === "zh" ? "用户宏 " : "Macro "}${n + 1}`;
  if (Object.hasOwn(FIXED_TEXTS, key.behavior)) return pick(FIXED_TEXTS[key.behavior]);
  return key.behavior;
}

const CHINESE_NUMBERS = ["一", "二", "三", "四", "五", "六", "七", "八", "九", "十"];

export function formatKeyCount(count: number, lang: LanguageCode): string {
  if (lang === "zh" && count >= 1 && count <= 10) return CHINESE_NUMBERS[count - 1];
  return String(count);
}

/** The keys a card counts and a preview announces: every key except the layer switches. */
export function shownKeys<T extends { keyPosition: number }>(keys: readonly T[]): T[] {
  return keys.filter((key) => !isLayerSwitchKeyPosition(key.keyPosition));
}
