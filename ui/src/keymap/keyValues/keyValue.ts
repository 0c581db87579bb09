// A key value (keyboard key, consumer control or the Apple Fn key) and its two keypad encodings:
// the firmware's key-press parameter and the 16-bit tokens of a key chord.
import { CONSUMER_PAGE, KEYBOARD_PAGE } from "./usagePages";

export type KeyValueKind = "key" | "consumer" | "apple_fn";

export interface KeyValue {
  kind: KeyValueKind;
  id: number;
}

export const APPLE_FN_VALUE: KeyValue = { kind: "apple_fn", id: 1 };
export const LEFT_CONTROL = 224;
export const RIGHT_GUI = 231;
export const MAX_KEY_VALUES = 4;

export const TOKEN_KIND_MASK = 0xf000;
export const TOKEN_CONSUMER = 0x1000;
export const TOKEN_APPLE_FN = 0x2000;
export const TOKEN_ID_MASK = 0x0fff;

export const keyValueId = (value: KeyValue): string => `${value.kind}:${value.id}`;

export const sameKeyValue = (a: KeyValue, b: KeyValue): boolean => a.kind === b.kind && a.id === b.id;

export function isModifierValue(value: KeyValue): boolean {
  return value.kind === "key" && value.id >= LEFT_CONTROL && value.id <= RIGHT_GUI;
}

export function encodeKeycode(kind: KeyValueKind, id: number, modifiers: number): number {
  const low = id & 0xffff;
  if (kind === "key") return (((modifiers & 0xff) << 24) | (KEYBOARD_PAGE << 16) | low) >>> 0;
  return ((CONSUMER_PAGE << 16) | low) >>> 0;
}

export interface DecodedKeycode {
  kind?: "key" | "consumer";
  page: number;
  id: number;
  modifiers: number;
}

export function decodeKeycode(value: number): DecodedKeycode {
  const modifiers = (value >>> 24) & 0xff;
  const page = (value >>> 16) & 0xff;
  const id = value & 0xffff;
  if (page === KEYBOARD_PAGE) return { kind: "key", page, id, modifiers };
  if (page === CONSUMER_PAGE) return { kind: "consumer", page, id, modifiers: 0 };
  return { page, id, modifiers };
}

export function modifierMask(values: KeyValue[]): number {
  let mask = 0;
  for (const value of values) if (isModifierValue(value)) mask |= 1 << (value.id - LEFT_CONTROL);
  return mask;
}

export function modifiersFromMask(mask: number): KeyValue[] {
  const values: KeyValue[] = [];
  for (let bit = 0; bit < 8; bit++) if (mask & (1 << bit)) values.push({ kind: "key", id: LEFT_CONTROL + bit });
  return values;
}

/** The token of a value, or 0 (an empty slot) for an id that a token cannot carry. */
export function encodeKeyValueToken(value: KeyValue): number {
  if (value.kind === "apple_fn") return TOKEN_APPLE_FN | 1;
  if (value.id <= 0 || value.id > TOKEN_ID_MASK) return 0;
  return (value.kind === "consumer" ? TOKEN_CONSUMER : 0) | value.id;
}

export function decodeKeyValueToken(token: number): KeyValue | undefined {
  const kind = token & TOKEN_KIND_MASK;
  const id = token & TOKEN_ID_MASK;
  if (kind === TOKEN_CONSUMER && id > 0) return { kind: "consumer", id };
  if (kind === TOKEN_APPLE_FN && id === 1) return APPLE_FN_VALUE;
  if (kind === 0 && id > 0) return { kind: "key", id };
  return undefined;
}

export function packKeyChord(values: KeyValue[]): { param1: number; param2: number } {
  const tokens = [0, 1, 2, 3].map((i) => (values[i] ? encodeKeyValueToken(values[i]) : 0));
  return {
    param1: (tokens[0] + tokens[1] * 65536) >>> 0,
    param2: (tokens[2] + tokens[3] * 65536) >>> 0,
  };
}

export function unpackKeyChord(param1: number, param2: number): KeyValue[] {
  const tokens = [param1 & 0xffff, (param1 >>> 16) & 0xffff, param2 & 0xffff, (param2 >>> 16) & 0xffff];
  return tokens.map(decodeKeyValueToken).filter((v): v is KeyValue => v !== undefined);
}

/** The values one key-press parameter stands for: the held modifiers, then the key, at most four. */
export function hidComboValuesFromKeycode(parameter: number): KeyValue[] {
  const decoded = decodeKeycode(parameter);
  if (!decoded.kind || decoded.id === 0) return [];
  if (decoded.kind === "consumer") return [{ kind: "consumer", id: decoded.id }];
  const modifiers = modifiersFromMask(decoded.modifiers).filter((m) => m.id !== decoded.id);
  return [...modifiers, { kind: "key" as const, id: decoded.id }].slice(0, MAX_KEY_VALUES);
}

/** One key-press parameter for a combination, or nothing when one parameter cannot express it. */
export function keycodeFromHidComboValues(values: KeyValue[]): number | undefined {
  const used = values.slice(0, MAX_KEY_VALUES);
  if (used.length === 0) return undefined;
  if (used.length === 1) {
    const [value] = used;
    return value.kind === "apple_fn" ? undefined : encodeKeycode(value.kind, value.id, 0);
  }
  const key = singleNonModifierKey(used);
  if (!key) return undefined;
  return encodeKeycode("key", key.id, modifierMask(used));
}

/** The one non-modifier when every value is a keyboard value and exactly one is not a modifier. */
export function singleNonModifierKey(values: KeyValue[]): KeyValue | undefined {
  if (!values.every((v) => v.kind === "key")) return undefined;
  const keys = values.filter((v) => !isModifierValue(v));
  return keys.length === 1 ? keys[0] : undefined;
}
