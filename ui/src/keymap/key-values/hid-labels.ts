// Short English labels that stand in for the standard's usage names on key tiles and in lists.
import { CONSUMER_PAGE, KEYBOARD_PAGE, hidUsage } from "./usage-pages";

const KEYBOARD_OVERRIDES: Record<number, string> = {
  30: "1", 31: "2", 32: "3", 33: "4", 34: "5", 35: "6", 36: "7", 37: "8", 38: "9", 39: "0",
  40: "Ret", 41: "Esc", 42: "BkSp", 44: "␣", 45: "-", 46: "=", 47: "{", 48: "}", 49: "\\", 50: "NUHS",
  51: ";", 52: "'", 53: "\u0060", 54: ",", 55: ".", 56: "/", 57: "Cap", 70: "PrSc", 71: "ScLk", 72: "Paus",
  73: "Ins", 75: "PgUp", 76: "Del", 78: "PgDn", 79: "→", 80: "←", 81: "↓", 82: "↑", 83: "Num", 84: "/",
  85: "*", 86: "-", 87: "+", 88: "Ent", 89: "1 En", 90: "2 ↓", 91: "3 PD", 92: "4 ←", 93: "5", 94: "6 →",
  95: "7 Hm", 96: "8 ↑", 97: "9 PU", 98: "0 In", 99: ". Dl", 100: "NUBS", 101: "Appl", 102: "Power", 103: "=",
  133: ",", 134: "=", 176: "00", 177: "000", 224: "Ctrl", 225: "Shft", 226: "Alt", 227: "GUI", 228: "Ctrl",
  229: "Shft", 230: "AltG", 231: "GUI",
};

const CONSUMER_OVERRIDES: Record<number, string> = {
  111: "🔆", 112: "🔅", 181: "⇥", 182: "⇤", 205: "⏯️", 226: "🔇", 233: "🔊", 234: "🔉",
};

export const HidOverrides: Record<number, Record<number, string>> = {
  [KEYBOARD_PAGE]: KEYBOARD_OVERRIDES,
  [CONSUMER_PAGE]: CONSUMER_OVERRIDES,
};

/** The short label when there is one, else the standard's name; nothing for an unknown usage. */
export function hid_usage_get_label(page: number, id: number): string | undefined {
  return HidOverrides[page]?.[id] ?? hidUsage(page, id)?.name;
}
