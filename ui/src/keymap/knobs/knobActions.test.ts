import { describe, expect, it } from "vitest";
import {
  chooseKnobAction,
  DEFAULT_KEY_VALUE,
  knobStateFromBinding,
  SCROLL_DOWN,
  type KnobAction,
  type PairRoles,
} from "./knobActions";

const ROLES: PairRoles = { keyPairBehaviorId: 12, scrollPairBehaviorId: 13, macroPairBehaviorId: 14 };
const keyPair = { behaviorId: 12, param1: 0x0007004f, param2: 0x00070050 };

describe("knob actions", () => {
  it.each([
    ["no binding", undefined, "key-custom", DEFAULT_KEY_VALUE],
    ["behaviour 0", { behaviorId: 0, param1: 9, param2: 9 }, "key-custom", DEFAULT_KEY_VALUE],
    ["a key pair, even one equal to a preset", keyPair, "key-custom", 0x0007004f],
    ["the scroll pair", { behaviorId: 13, param1: 300, param2: SCROLL_DOWN }, "scroll", DEFAULT_KEY_VALUE],
    ["the macro pair", { behaviorId: 14, param1: 0, param2: 2 }, "macro", DEFAULT_KEY_VALUE],
    ["another knob behaviour", { behaviorId: 30, param1: 1, param2: 2 }, "legacy", DEFAULT_KEY_VALUE],
  ])("%s starts as %s", (_what, binding, action, right) => {
    const state = knobStateFromBinding(binding, ROLES);
    expect([state.action, state.right]).toEqual([action, right]);
  });

  it.each<[KnobAction, object | undefined]>([
    ["volume", { behaviorId: 12, param1: 0x000c00e9, param2: 0x000c00ea }],
    ["left-right", { behaviorId: 12, param1: 0x0007004f, param2: 0x00070050 }],
    ["up-down", { behaviorId: 12, param1: 0x00070052, param2: 0x00070051 }],
    ["brightness", { behaviorId: 12, param1: 0x000c006f, param2: 0x000c0070 }],
    ["page", { behaviorId: 12, param1: 0x0007004b, param2: 0x0007004e }],
    ["scroll", { behaviorId: 13, param1: 300, param2: 4294966996 }],
    ["macro", { behaviorId: 14, param1: 0, param2: 0 }],
    ["key-custom", undefined],
  ])("choosing %s sends %j", (action, sent) => {
    const legacy = { behaviorId: 30, param1: 1, param2: 2 };
    const { state, send } = chooseKnobAction(action, knobStateFromBinding(legacy, ROLES), legacy, ROLES);
    expect(send).toEqual(sent);
    expect(state.action).toBe(action);
  });

  it("only changes the view when the needed behaviour is missing", () => {
    const { state, send } = chooseKnobAction("volume", knobStateFromBinding(undefined, {}), undefined, {});
    expect([state.view, send]).toEqual(["key", undefined]);
  });
});
