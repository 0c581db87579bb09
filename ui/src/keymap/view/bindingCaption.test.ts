import { describe, expect, test } from "vitest";
import type { keymap_BehaviorBinding } from "../../device";
import { findBehaviorRoles } from "../behaviorRoles";
import { BT, CHORD, KP, LT, MACRO, MO, TRANS } from "../behaviors/testBehaviors";
import { encodeKeycode, packKeyChord } from "../keyValues";
import { bindingCaption, type CaptionContext } from "./bindingCaption";

const list = [KP, TRANS, MO, BT, CHORD, MACRO, LT];
const context = (chinese: boolean): CaptionContext => ({
  behaviors: new Map(list.map((b) => [b.id, b])),
  roles: findBehaviorRoles(list),
  macros: [{ id: 1, name: "Deploy", steps: [] }],
  chinese,
});
const bind = (behaviorId: number, param1 = 0, param2 = 0): keymap_BehaviorBinding => ({ behaviorId, param1, param2 });
const LEFT_CTRL = 0x01;

describe("bindingCaption", () => {
  test.each([
    ["no binding", undefined, "", ""],
    ["behaviour 0", bind(0), "", ""],
    ["a letter", bind(KP.id, encodeKeycode("key", 4, 0)), "A", "A"],
    ["a key with a held modifier", bind(KP.id, encodeKeycode("key", 6, LEFT_CTRL)), "Ctrl + C", "左 Ctrl + C"],
    [
      "a media key, by name where its short label is a pictograph",
      bind(KP.id, encodeKeycode("consumer", 0xe9, 0)),
      "Volume Increment",
      "音量+",
    ],
    [
      "a chord",
      bind(
        CHORD.id,
        ...Object.values(
          packKeyChord([
            { kind: "key", id: 224 },
            { kind: "key", id: 6 },
          ]),
        ),
      ),
      "Ctrl + C",
      "左 Ctrl + C",
    ],
    ["a named macro", bind(MACRO.id, 1), "Deploy", "Deploy"],
    ["a macro without a name", bind(MACRO.id, 4), "Macro 5", "宏 5"],
    ["another behaviour", bind(MO.id, 2), "Momentary Layer", "临时层"],
    ["a behaviour the keypad did not describe", bind(99), "", ""],
  ])("%s", (_, binding, english, chinese) => {
    expect(bindingCaption(binding, context(false))).toBe(english);
    expect(bindingCaption(binding, context(true))).toBe(chinese);
  });
});
