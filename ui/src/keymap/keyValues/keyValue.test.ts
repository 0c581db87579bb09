import { describe, expect, it } from "vitest";
import { keyBindingFromValues, keyValuesFromBinding } from "./keyBinding";
import {
  APPLE_FN_VALUE,
  decodeKeycode,
  encodeKeycode,
  hidComboValuesFromKeycode,
  keycodeFromHidComboValues,
  packKeyChord,
  unpackKeyChord,
  type KeyValue,
} from "./keyValue";

const key = (id: number): KeyValue => ({ kind: "key", id });
const consumer = (id: number): KeyValue => ({ kind: "consumer", id });
const A = key(4),
  B = key(5),
  LCTRL = key(224),
  LSHIFT = key(225),
  VOLUP = consumer(0xe9);
const ROLES = { kpBehaviorId: 1, keyChordBehaviorId: 8, appleFnBehaviorId: 30 };
const NO_CHORD = { kpBehaviorId: 1 };

describe("key-press parameter", () => {
  it.each([
    ["left Shift + A", encodeKeycode("key", 4, 0x02), 0x02070004],
    ["Volume Up", encodeKeycode("consumer", 0xe9, 0xff), 0x000c00e9],
    ["an id cut to 16 bits", encodeKeycode("key", 0x10004, 0), 0x00070004],
    ["all eight modifiers", encodeKeycode("key", 4, 0x1ff), 0xff070004],
  ])("%s", (_, got, expected) => expect(got).toBe(expected));

  it.each([
    [0x01070004, { kind: "key", page: 7, id: 4, modifiers: 1 }],
    [0xff0c00e9, { kind: "consumer", page: 12, id: 0xe9, modifiers: 0 }],
    [0x00090001, { page: 9, id: 1, modifiers: 0 }],
  ])("decodes %s", (value, expected) => expect(decodeKeycode(value)).toEqual(expected));
});

describe("key chord tokens", () => {
  it.each([
    ["A and B", [A, B], 0x00050004, 0],
    ["left Control, left Shift and Volume Up", [LCTRL, LSHIFT, VOLUP], 0x00e100e0, 0x000010e9],
    ["Apple Fn", [APPLE_FN_VALUE], 0x2001, 0],
    ["a fifth value is dropped", [A, B, key(6), key(7), key(8)], 0x00050004, 0x00070006],
    ["an id above 4095 becomes an empty slot", [consumer(4096), A], 0x00040000, 0],
  ])("packs %s", (_, values, param1, param2) => expect(packKeyChord(values)).toEqual({ param1, param2 }));

  it.each([
    ["keeps four values", 0x00050004, 0x00e110e9, [A, B, VOLUP, LSHIFT]],
    ["drops empty slots and the token 0x2002", 0x00000004, 0x20020000, [A]],
    ["drops a consumer token with id 0 and an unknown kind", 0x30041000, 0x2001, [APPLE_FN_VALUE]],
  ])("unpacks: %s", (_, p1, p2, values) => expect(unpackKeyChord(p1, p2)).toEqual(values));
});

describe("keyValuesFromBinding", () => {
  it.each([
    ["Left Control + A", { behaviorId: 1, param1: 0x01070004, param2: 0 }, [LCTRL, A]],
    ["Volume Up", { behaviorId: 1, param1: 0x000c00e9, param2: 0 }, [VOLUP]],
    [
      "a modifier with its own bit set is listed twice",
      { behaviorId: 1, param1: 0x010700e0, param2: 0 },
      [LCTRL, LCTRL],
    ],
    ["page 9 gives nothing", { behaviorId: 1, param1: 0x00090001, param2: 0 }, []],
    ["usage id 0 gives nothing", { behaviorId: 1, param1: 0x01070000, param2: 0 }, []],
    ["a key chord", { behaviorId: 8, param1: 0x00e100e0, param2: 0x000010e9 }, [LCTRL, LSHIFT, VOLUP]],
    ["Apple Fn", { behaviorId: 30, param1: 5, param2: 5 }, [APPLE_FN_VALUE]],
    ["another behaviour", { behaviorId: 4, param1: 1, param2: 0 }, undefined],
  ])("%s", (_, binding, values) => expect(keyValuesFromBinding(binding, ROLES)).toEqual(values));
});

describe("keyBindingFromValues", () => {
  it.each([
    ["nothing", [], ROLES, { requiresChordFirmware: false }],
    ["Left Control + A round trip", [LCTRL, A], ROLES, { binding: { behaviorId: 1, param1: 0x01070004, param2: 0 } }],
    ["Volume Up alone", [VOLUP], ROLES, { binding: { behaviorId: 1, param1: 0x000c00e9, param2: 0 } }],
    ["Apple Fn alone", [APPLE_FN_VALUE], ROLES, { binding: { behaviorId: 30, param1: 0, param2: 0 } }],
    ["two modifiers alone", [LCTRL, LSHIFT], ROLES, { binding: { behaviorId: 8, param1: 0x00e100e0, param2: 0 } }],
    [
      "a modifier with a consumer value",
      [LCTRL, VOLUP],
      ROLES,
      { binding: { behaviorId: 8, param1: 0x10e900e0, param2: 0 } },
    ],
    ["two keys", [A, B], ROLES, { binding: { behaviorId: 8, param1: 0x00050004, param2: 0 } }],
    ["Apple Fn with a key", [APPLE_FN_VALUE, A], ROLES, { binding: { behaviorId: 8, param1: 0x00042001, param2: 0 } }],
    ["two modifiers without the chord behaviour", [LCTRL, LSHIFT], NO_CHORD, { requiresChordFirmware: true }],
    ["Apple Fn without its behaviour nor chords", [APPLE_FN_VALUE], NO_CHORD, { requiresChordFirmware: true }],
    [
      "modifiers and a key need no chord",
      [LCTRL, LSHIFT, A],
      NO_CHORD,
      { binding: { behaviorId: 1, param1: 0x03070004, param2: 0 } },
    ],
  ])("%s", (_, values, roles, expected) => expect(keyBindingFromValues(values as KeyValue[], roles)).toEqual(expected));

  it("Left Control + A decodes from 0x01070004 and encodes back to it", () => {
    const binding = { behaviorId: 1, param1: 0x01070004, param2: 0 };
    expect(keyBindingFromValues(keyValuesFromBinding(binding, ROLES)!, ROLES)).toEqual({ binding });
  });
});

describe("one key-press parameter", () => {
  it.each([
    ["Shift + A", 0x02070004, [LSHIFT, A]],
    ["a modifier key leaves out its own bit", 0x030700e0, [LSHIFT, LCTRL]],
    ["cut to four values", 0xff070004, [LCTRL, LSHIFT, key(226), key(227)]],
    ["a consumer usage", 0x000c00e9, [VOLUP]],
    ["id 0", 0x00070000, []],
    ["page 9", 0x00090004, []],
  ])("values of %s", (_, parameter, values) => expect(hidComboValuesFromKeycode(parameter)).toEqual(values));

  it.each([
    ["nothing", [], undefined],
    ["Apple Fn alone", [APPLE_FN_VALUE], undefined],
    ["one key", [A], 0x00070004],
    ["one consumer value", [VOLUP], 0x000c00e9],
    ["one modifier", [LSHIFT], 0x000700e1],
    ["modifiers and a key", [LSHIFT, LCTRL, A], 0x03070004],
    ["two keys", [A, B], undefined],
    ["a modifier and a consumer value", [LSHIFT, VOLUP], undefined],
    ["two modifiers only", [LSHIFT, LCTRL], undefined],
  ])("parameter of %s", (_, values, parameter) =>
    expect(keycodeFromHidComboValues(values as KeyValue[])).toBe(parameter),
  );
});
