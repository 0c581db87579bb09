// Between a key binding (Key Press, key chord or Apple Fn behaviour) and the key values it sends.
import {
  APPLE_FN_VALUE,
  MAX_KEY_VALUES,
  decodeKeycode,
  encodeKeycode,
  modifierMask,
  modifiersFromMask,
  packKeyChord,
  singleNonModifierKey,
  unpackKeyChord,
  type KeyValue,
} from "./keyValue";

export interface KeyBinding {
  behaviorId: number;
  param1: number;
  param2: number;
}

/** The behaviour ids that carry key values; each is absent on a keypad without that behaviour. */
export interface KeyValueRoleIds {
  kpBehaviorId?: number;
  keyChordBehaviorId?: number;
  appleFnBehaviorId?: number;
}

/** The values of a binding, or nothing when its behaviour carries no key values. */
export function keyValuesFromBinding(binding: KeyBinding, roles: KeyValueRoleIds): KeyValue[] | undefined {
  const { behaviorId } = binding;
  if (roles.appleFnBehaviorId !== undefined && behaviorId === roles.appleFnBehaviorId) return [APPLE_FN_VALUE];
  if (roles.keyChordBehaviorId !== undefined && behaviorId === roles.keyChordBehaviorId)
    return unpackKeyChord(binding.param1, binding.param2);
  if (roles.kpBehaviorId !== undefined && behaviorId === roles.kpBehaviorId) {
    const decoded = decodeKeycode(binding.param1);
    if (!decoded.kind || decoded.id === 0) return [];
    if (decoded.kind === "consumer") return [{ kind: "consumer", id: decoded.id }];
    // A modifier key whose own bit is set is listed twice, as the keypad sends it.
    return [...modifiersFromMask(decoded.modifiers), { kind: "key", id: decoded.id }];
  }
  return undefined;
}

export type KeyBindingResult =
  { binding: KeyBinding; requiresChordFirmware?: false } | { binding?: undefined; requiresChordFirmware: boolean };

export function keyBindingFromValues(values: KeyValue[], roles: KeyValueRoleIds): KeyBindingResult {
  const used = values.slice(0, MAX_KEY_VALUES);
  const { kpBehaviorId, keyChordBehaviorId, appleFnBehaviorId } = roles;
  if (used.length === 0) return { requiresChordFirmware: false };
  if (used.length === 1) {
    const [value] = used;
    if (value.kind === "apple_fn" && appleFnBehaviorId !== undefined)
      return { binding: { behaviorId: appleFnBehaviorId, param1: 0, param2: 0 } };
    if (value.kind !== "apple_fn" && kpBehaviorId !== undefined)
      return { binding: { behaviorId: kpBehaviorId, param1: encodeKeycode(value.kind, value.id, 0), param2: 0 } };
  }
  const key = singleNonModifierKey(used);
  if (kpBehaviorId !== undefined && key)
    return {
      binding: { behaviorId: kpBehaviorId, param1: encodeKeycode("key", key.id, modifierMask(used)), param2: 0 },
    };
  if (keyChordBehaviorId === undefined) return { requiresChordFirmware: true };
  return { binding: { behaviorId: keyChordBehaviorId, ...packKeyChord(used) } };
}
