// What a knob rotation can do, and the sensor binding each choice sends.
import type { keymap_BehaviorBinding } from "../../device";

export type KnobPreset = "left-right" | "up-down" | "volume" | "brightness" | "page";
export type KnobAction = "legacy" | "key-custom" | "macro" | KnobPreset | "scroll";
export type KnobView = "legacy" | "scroll" | "key" | "macro";

const kbd = (usage: number) => (0x07 << 16) | usage;
const consumer = (usage: number) => (0x0c << 16) | usage;

/** Right (clockwise) step first, then left, as key-press parameters. */
export const KEY_PRESETS: Record<KnobPreset, readonly [number, number]> = {
  "left-right": [kbd(79), kbd(80)],
  "up-down": [kbd(82), kbd(81)],
  volume: [consumer(233), consumer(234)],
  brightness: [consumer(111), consumer(112)],
  page: [kbd(75), kbd(78)],
};

export const DEFAULT_KEY_ID = 4;
export const DEFAULT_KEY_VALUE = kbd(DEFAULT_KEY_ID);
export const SCROLL_UP = 300;
/** -300 as the keypad reads it: an unsigned 32-bit parameter. */
export const SCROLL_DOWN = -300 >>> 0;

export const KNOB_ACTIONS: ReadonlyArray<{ action: KnobAction; textKey: string }> = [
  { action: "legacy", textKey: "knobLegacyCustom" },
  { action: "key-custom", textKey: "knobActionKey" },
  { action: "macro", textKey: "knobActionMacro" },
  { action: "left-right", textKey: "knobActionLeftRight" },
  { action: "up-down", textKey: "knobActionUpDown" },
  { action: "volume", textKey: "knobActionVolume" },
  { action: "brightness", textKey: "knobActionBrightness" },
  { action: "page", textKey: "knobActionPage" },
  { action: "scroll", textKey: "knobActionScroll" },
];

export interface PairRoles {
  keyPairBehaviorId?: number;
  scrollPairBehaviorId?: number;
  macroPairBehaviorId?: number;
}

export interface KnobState {
  action: KnobAction;
  view: KnobView;
  right: number;
  left: number;
  rightMacro: number;
  leftMacro: number;
}

export function isKnobPreset(action: KnobAction): action is KnobPreset {
  return action in KEY_PRESETS;
}

export function knobStateFromBinding(binding: keymap_BehaviorBinding | undefined, roles: PairRoles): KnobState {
  const start: KnobState = {
    action: "key-custom",
    view: "key",
    right: DEFAULT_KEY_VALUE,
    left: DEFAULT_KEY_VALUE,
    rightMacro: 0,
    leftMacro: 0,
  };
  const behavior = binding?.behaviorId ?? 0;
  if (!binding || behavior === 0) return start;
  if (behavior === roles.scrollPairBehaviorId) return { ...start, action: "scroll", view: "scroll" };
  if (behavior === roles.keyPairBehaviorId)
    return { ...start, right: binding.param1 || DEFAULT_KEY_VALUE, left: binding.param2 || DEFAULT_KEY_VALUE };
  if (behavior === roles.macroPairBehaviorId)
    return { ...start, action: "macro", view: "macro", rightMacro: binding.param1, leftMacro: binding.param2 };
  return { ...start, action: "legacy", view: "legacy" };
}

/** The state after choosing an action, and the binding to send (none when the behaviour is missing). */
export function chooseKnobAction(
  action: KnobAction,
  state: KnobState,
  binding: keymap_BehaviorBinding | undefined,
  roles: PairRoles,
): { state: KnobState; send?: keymap_BehaviorBinding } {
  if (action === "scroll") {
    const id = roles.scrollPairBehaviorId;
    return {
      state: { ...state, action, view: "scroll" },
      send: id === undefined ? undefined : { behaviorId: id, param1: SCROLL_UP, param2: SCROLL_DOWN },
    };
  }
  if (action === "macro") {
    const id = roles.macroPairBehaviorId;
    return {
      state: { ...state, action, view: "macro" },
      send:
        id === undefined ? undefined : { behaviorId: id, param1: state.rightMacro || 0, param2: state.leftMacro || 0 },
    };
  }
  if (action === "key-custom") {
    const fromBinding = knobStateFromBinding(binding, roles);
    const keyPair = binding?.behaviorId !== undefined && binding.behaviorId === roles.keyPairBehaviorId;
    return {
      state: {
        ...state,
        action,
        view: "key",
        right: keyPair ? fromBinding.right : DEFAULT_KEY_VALUE,
        left: keyPair ? fromBinding.left : DEFAULT_KEY_VALUE,
      },
    };
  }
  if (isKnobPreset(action)) {
    const [right, left] = KEY_PRESETS[action];
    const id = roles.keyPairBehaviorId;
    return {
      state: { ...state, action, view: "key", right, left },
      send: id === undefined ? undefined : { behaviorId: id, param1: right, param2: left },
    };
  }
  return { state };
}

export function sameBinding(a: keymap_BehaviorBinding | undefined, b: keymap_BehaviorBinding | undefined): boolean {
  return (
    (a?.behaviorId ?? 0) === (b?.behaviorId ?? 0) &&
    (a?.param1 ?? 0) === (b?.param1 ?? 0) &&
    (a?.param2 ?? 0) === (b?.param2 ?? 0)
  );
}
