// The behaviours the pickers need by role, found by identifier or display name.
import type { behaviors_GetBehaviorDetailsResponse } from "../device";
import type { KeyValueRoleIds } from "./keyValues";

export interface BehaviorRoles {
  keyPress?: number;
  keyChord?: number;
  appleFn?: number;
  userMacro?: number;
  keyPair?: number;
  scrollPair?: number;
  macroPair?: number;
}

type Details = behaviors_GetBehaviorDetailsResponse;

const RULES: Record<keyof BehaviorRoles, { identifiers: string[]; names: string[] }> = {
  keyPress: { identifiers: ["kp"], names: ["Key Press", "kp", "按键"] },
  keyChord: { identifiers: ["key_chord"], names: ["Key Chord", "组合键"] },
  appleFn: { identifiers: ["apple_fn"], names: ["Apple Fn (Experimental)", "Apple Fn / 地球键"] },
  userMacro: { identifiers: [], names: ["User Macro", "user_macro"] },
  keyPair: { identifiers: [], names: ["按键对"] },
  scrollPair: { identifiers: [], names: ["鼠标滚动"] },
  macroPair: { identifiers: [], names: ["旋钮宏"] },
};

export function findBehaviorRoles(behaviors: Iterable<Details>): BehaviorRoles {
  const list = [...behaviors];
  const roles: BehaviorRoles = {};
  for (const role of Object.keys(RULES) as Array<keyof BehaviorRoles>) {
    const { identifiers, names } = RULES[role];
    const found = list.find((b) => identifiers.includes(b.identifier) || names.includes(b.displayName));
    if (found) roles[role] = found.id;
  }
  return roles;
}

/** The roles whose bindings carry key values, as the key-value functions name them. */
export function keyValueRoleIds(roles: BehaviorRoles): KeyValueRoleIds {
  return { kpBehaviorId: roles.keyPress, keyChordBehaviorId: roles.keyChord, appleFnBehaviorId: roles.appleFn };
}
