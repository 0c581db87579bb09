// Behaviour details as a keypad reports them, for the behaviour tests.
import type { BehaviorDetails } from "./paletteItems";
import type { ValueDescription } from "./validation";

export const hid = (name = "Key", keyboardMax = 0xe7, consumerMax = 0x29c): ValueDescription => ({
  name,
  hidUsage: { keyboardMax, consumerMax },
});
export const layer = (name = "Layer"): ValueDescription => ({ name, layerId: {} });
export const range = (name: string, min: number, max: number): ValueDescription => ({ name, range: { min, max } });
export const constant = (name: string, value: number): ValueDescription => ({ name, constant: value });
export const nil = (name = ""): ValueDescription => ({ name, nil: {} });

const details = (
  id: number,
  displayName: string,
  identifier: string,
  sets: Array<[ValueDescription[], ValueDescription[]]>,
): BehaviorDetails => ({
  id,
  displayName,
  identifier,
  metadata: sets.map(([param1, param2]) => ({ param1, param2 })),
});

export const KP = details(1, "Key Press", "kp", [[[hid()], []]]);
export const TRANS = details(2, "Transparent", "trans", [[[], []]]);
export const BARE = details(3, "Bare", "bare", []);
export const MO = details(4, "Momentary Layer", "mo", [[[layer()], []]]);
export const TOG = details(6, "Toggle Layer", "tog", [[[layer()], []]]);
export const BT = details(7, "Bluetooth", "bt", [
  [[constant("Next Profile", 1), constant("Previous Profile", 2)], [nil()]],
  [[constant("Select Profile", 3)], [range("Profile", 0, 3)]],
]);
export const CHORD = details(8, "Key Chord", "key_chord", [
  [[range("Keys", 0, 0x7fffffff)], [range("Keys", 0, 0x7fffffff)]],
]);
export const MACRO = details(9, "User Macro", "user_macro", [[[range("Macro", 0, 7)], []]]);
export const LT = details(10, "Layer-Tap", "lt", [[[layer()], [hid("Tap key")]]]);
export const KEY_PAIR = details(12, "按键对", "enc_key_pair", [[[hid()], [hid()]]]);
export const ODD = details(15, "Odd", "odd", [[[range("Amount", 0, 5), layer()], []]]);

export const ALL = [KP, TRANS, BARE, MO, TOG, BT, CHORD, MACRO, LT, KEY_PAIR, ODD];
