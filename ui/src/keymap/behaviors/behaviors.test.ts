import { describe, expect, it, vi } from "vitest";
import {
  BEHAVIOR_LABEL_TO_NODE,
  BEHAVIOR_NODE_TO_LABEL,
  STANDARD_BEHAVIOR_ALIASES,
  normalizeBehaviorLookupKey,
  toBehaviorLabel,
  toBehaviorNode,
} from "./behaviorNames";
import { behaviorNameZh, parameterName } from "./behaviorZh";
import { behaviorCategory, itemsOfBehaviorCategory, keyPaletteItems } from "./paletteItems";
import { ALL, BT, CHORD, KP, LT, MACRO, MO, TOG, constant, hid, layer, nil, range } from "./testBehaviors";
import { validateBinding, validateValue } from "./validation";

describe("behaviour names", () => {
  it.each([
    ["Momentary Layer", "mo"],
    ["Mod-Tap", "mt"],
    ["OUTPUTS", "out"],
    ["鼠标滚动", "enc_scroll_pair"],
    ["鼠标移动", "mouse_encoder"],
    ["  my_custom  ", "my_custom"],
    ["   ", ""],
    ["Key_Press", "kp"],
    ["grave / escape", "grv_esc"],
    ["constructor", "constructor"],
  ])("toBehaviorNode(%j) is %j", (text, node) => expect(toBehaviorNode(text)).toBe(node));

  it.each([
    ["enc_key_pair", "按键对"],
    ["Momentary Layer", "临时层"],
    ["my_custom", "my_custom"],
    ["toString", "toString"],
  ])("toBehaviorLabel(%j) is %j", (text, label) => expect(toBehaviorLabel(text)).toBe(label));

  it("gives the same node when applied twice, for every name the tables know", () => {
    const names = [
      ...Object.keys(STANDARD_BEHAVIOR_ALIASES),
      ...Object.keys(BEHAVIOR_LABEL_TO_NODE),
      ...Object.keys(BEHAVIOR_NODE_TO_LABEL),
      ...Object.values(BEHAVIOR_NODE_TO_LABEL),
      "Momentary Layer",
      "Mod-Tap",
      "OUTPUTS",
      "my_custom",
      "",
    ];
    expect(names.filter((n) => toBehaviorNode(toBehaviorNode(n)) !== toBehaviorNode(n))).toEqual([]);
  });

  it("normalises blanks, underscores, dashes, dots and slashes away", () => {
    expect(normalizeBehaviorLookupKey(" Ext._-/ Power ")).toBe("extpower");
  });

  it.each([
    ["Key Press", "kp", "en", "按键"],
    ["Whatever", "MO", "en", "按住切换图层"],
    ["Custom", "custom", "en", undefined],
  ])("Chinese name of %s / %s", (display, identifier, _l, zh) => expect(behaviorNameZh(display, identifier)).toBe(zh));

  it("names parameters in Chinese only in Chinese", () => {
    expect([parameterName("Tap key", "zh"), parameterName("Tap key", "en"), parameterName("Amount", "zh")]).toEqual([
      "点按时的按键",
      "Tap key",
      "Amount",
    ]);
  });
});

describe("palette items", () => {
  it("never offers a knob-only behaviour for a key and sorts by the shown label", () => {
    const items = keyPaletteItems(ALL, false, "en");
    expect(items.map((i) => i.identifier)).not.toContain("enc_key_pair");
    expect(items.map((i) => i.name)).toEqual([
      "Bare",
      "Bluetooth",
      "Key Chord",
      "Key Press",
      "Layer-Tap",
      "Momentary Layer",
      "Odd",
      "Toggle Layer",
      "Transparent",
      "User Macro",
    ]);
  });

  it("groups by identifier and searches Chinese, display name and identifier", () => {
    const items = keyPaletteItems(ALL, true, "zh-CN");
    expect(
      itemsOfBehaviorCategory(items, "layers", "")
        .map((i) => i.identifier)
        .sort(),
    ).toEqual(["lt", "mo", "tog"]);
    expect(
      itemsOfBehaviorCategory(items, "common", "")
        .map((i) => i.identifier)
        .sort(),
    ).toEqual(["bt", "key_chord", "kp", "mo", "tog", "trans", "user_macro"]);
    expect(itemsOfBehaviorCategory(items, "custom", " 切换 ").map((i) => i.identifier)).toEqual(["mo"]);
    expect(itemsOfBehaviorCategory(items, "custom", "KEY_CHORD").map((i) => i.zh)).toEqual(["多键组合"]);
    expect([behaviorCategory("gresc"), behaviorCategory("z_so_off"), behaviorCategory("trans")]).toEqual([
      "keys",
      "system_power",
      "custom",
    ]);
  });
});

describe("validation", () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const layers = [0, 1, 2];
  it.each([
    ["no value, no descriptions", undefined, [], true],
    ["no value, nil first", undefined, [nil()], true],
    ["no value, a range", undefined, [range("n", 0, 3)], false],
    ["0 without descriptions", 0, [], true],
    ["1 without descriptions", 1, [], false],
    ["a constant", 3, [constant("a", 2), constant("b", 3)], true],
    ["a range's bounds", 3, [range("n", 0, 3)], true],
    ["past a range", 4, [range("n", 0, 3)], false],
    ["below a range", -1, [range("n", 0, 3)], false],
    ["a usage", 0x00070004, [hid()], true],
    ["a usage without an id", 0x00070000, [hid()], false],
    ["a usage without a page", 0x00000004, [hid()], false],
    ["a layer", 2, [layer()], true],
    ["a layer past the last", 3, [layer()], false],
    ["nil takes 0", 0, [nil()], true],
    ["nil refuses 1", 1, [nil()], false],
  ])("validateValue: %s", (_, value, descriptions, valid) =>
    expect(validateValue(layers, value, descriptions)).toBe(valid),
  );

  it("refuses an unknown description kind, saying so", () => {
    expect(validateValue(layers, 1, [{ name: "odd" }])).toBe(false);
    expect(warn).toHaveBeenCalledWith("Unknown check type!", { name: "odd" });
  });

  it.each([
    ["a behaviour without parameters", [], 0, 0, true],
    ["a behaviour without parameters given one", [], 1, 0, false],
    ["a key press", KP.metadata, 0x02070004, 0, true],
    ["a key press with no key", KP.metadata, 0, 0, false],
    ["a momentary layer past the last layer", MO.metadata, 3, 0, false],
    ["a toggle to layer 11 among the system targets", TOG.metadata, 11, 0, true, [0, 1, 2, 10, 11]],
    ["a momentary layer to 11", MO.metadata, 11, 0, false],
    ["Bluetooth next", BT.metadata, 1, 0, true],
    ["Bluetooth select profile 3", BT.metadata, 3, 3, true],
    ["Bluetooth select profile 4", BT.metadata, 3, 4, false],
    ["Bluetooth with an unknown action", BT.metadata, 9, 0, false],
    ["a layer-tap without a tap key", LT.metadata, 0, 0, false],
    ["a layer-tap with a tap key", LT.metadata, 1, 0x00070004, true],
    ["a key chord", CHORD.metadata, 0x00e100e0, 0, true],
    ["a macro past the range", MACRO.metadata, 8, 0, false],
  ])("validateBinding: %s", (_, sets, p1, p2, valid, ids = layers) =>
    expect(validateBinding(sets, ids, p1, p2)).toBe(valid),
  );
});
