import { describe, expect, it } from "vitest";
import type { macro_MacroStep } from "../../device";
import { hidComboValuesFromKeycode, labelForValue, buildKeyValueCatalog } from "../keyValues";
import { clampInt, defaultStep, macroToUi, protoToUi, toUiState, uiToProto, STEP_TYPE_KEYS } from "./macroSteps";
import { typedNumber } from "./StepRow";
import { MACRO_TEMPLATES, MOD, detectPlatform, type Platform } from "./templates";

describe("protoToUi", () => {
  it.each<[string, macro_MacroStep, unknown]>([
    [
      "a key step cut to 24 and 8 bits",
      { key: { usage: 0xff070004, modifiers: 0x1ff, repeat: 3, holdMs: 40, gapMs: 20 } },
      { type: "key", usage: 0x070004, modifiers: 0xff, repeat: 3, holdMs: 40, gapMs: 20 },
    ],
    [
      "repeat 0 shows 1",
      { key: { usage: 0x070004, modifiers: 0, repeat: 0, holdMs: 50, gapMs: 30 } },
      { type: "key", usage: 0x070004, modifiers: 0, repeat: 1, holdMs: 50, gapMs: 30 },
    ],
    [
      "repeat 12 shows 9",
      { key: { usage: 4, modifiers: 0, repeat: 12, holdMs: 0, gapMs: 0 } },
      { type: "key", usage: 4, modifiers: 0, repeat: 9, holdMs: 0, gapMs: 0 },
    ],
    ["a delay", { delay: { ms: 5000 } }, { type: "delay", ms: 5000 }],
    [
      "a drag with button 5 and direction 9",
      { drag: { direction: 9, button: 5, durationMs: 10, autoReturn: false } },
      { type: "drag", direction: 3, button: 1, durationMs: 10, autoReturn: false },
    ],
    ["a text without its trailing NULs", { text: { text: "git push\0\0" } }, { type: "text", text: "git push" }],
    [
      "a click with button 7 and 0 clicks",
      { click: { button: 7, clicks: 0, holdMs: 5000, gapMs: 1 } },
      { type: "click", button: 3, clicks: 1, holdMs: 5000, gapMs: 1 },
    ],
    [
      "a click with button 0",
      { click: { button: 0, clicks: 2, holdMs: 1, gapMs: 1 } },
      { type: "click", button: 1, clicks: 2, holdMs: 1, gapMs: 1 },
    ],
    ["a scroll unchanged", { scroll: { x: -50, y: 30 } }, { type: "scroll", x: -50, y: 30 }],
    ["a move", { move: { direction: 2, durationMs: 300 } }, { type: "move", direction: 2, durationMs: 300 }],
    ["an unknown step is dropped", {}, undefined],
  ])("%s", (_, step, expected) => expect(protoToUi(step)).toEqual(expected));

  it("turns every default step into its one-of member and back", () => {
    for (const [type] of STEP_TYPE_KEYS) {
      const step = defaultStep(type);
      const proto = uiToProto(step);
      expect(Object.keys(proto)).toEqual([type]);
      expect(protoToUi(proto)).toEqual(step);
    }
    expect(uiToProto(defaultStep("key"))).toEqual({
      key: { usage: 458756, modifiers: 0, repeat: 1, holdMs: 50, gapMs: 30 },
    });
  });

  it("reads the list state: names without NULs, unknown steps dropped, missing limits as 0", () => {
    const state = toUiState({
      maxMacros: 8,
      maxSteps: 0,
      maxNameLength: 16,
      maxTextLength: 0,
      macros: [{ id: 2, name: "Lock\0\0", steps: [{ delay: { ms: 10 } }, {}] }],
    });
    expect(state).toEqual({
      maxMacros: 8,
      maxSteps: 0,
      maxNameLength: 16,
      maxTextLength: 0,
      macros: [{ id: 2, name: "Lock", steps: [{ type: "delay", ms: 10 }] }],
    });
    expect(macroToUi({ id: 1, name: "", steps: [] }).name).toBe("");
  });
});

describe("number entry", () => {
  it.each([
    [NaN, 1, 9, 1],
    [Infinity, 1, 9, 1],
    [2.5, 1, 9, 3],
    [-3, 0, 10, 0],
    [42, 0, 10, 10],
  ])("clampInt(%s, %s, %s) = %s", (value, min, max, expected) => expect(clampInt(value, min, max)).toBe(expected));

  it.each([
    ["0", [-20, 20], 0],
    ["", [-20, 20], -20],
    ["25", [-20, 20], 20],
    ["abc", [1, 9], 1],
    ["2.5", [1, 9], 3],
  ] as const)("typing %j into a field of %j gives %s", (typed, range, value) =>
    expect(typedNumber(typed, range)).toBe(value),
  );
});

// What each template presses, written as key names with held modifiers, on each platform.
const catalog = buildKeyValueCatalog(false);
function pressed(steps: ReturnType<(typeof MACRO_TEMPLATES)[number]["build"]>): string[] {
  return steps.map((step) => {
    if (step.type === "key") {
      const values = hidComboValuesFromKeycode(((step.modifiers << 24) | step.usage) >>> 0);
      const keys = values.map((v) => labelForValue(v, catalog, false)).join("+");
      const times = step.repeat === 1 ? keys : `${keys} x${step.repeat}`;
      return step.holdMs === 50 ? times : `${times} held ${step.holdMs}`;
    }
    if (step.type === "text") return `"${step.text}"`;
    if (step.type === "delay") return `wait ${step.ms}`;
    if (step.type === "click") return `click ${step.button} x${step.clicks} ${step.holdMs}/${step.gapMs}`;
    return step.type;
  });
}

const OPEN_MAC = (name: string) => ["GUI+␣", `"${name}"`, "Ret", "wait 100", "Ret"];
const OPEN_WIN = (name: string) => ["GUI+Keyboard R", `"${name}"`, "Ret", "wait 100", "Ret"];

describe("templates", () => {
  it.each<[string, string[], string[]]>([
    ["email-snippet", ['"me@example.com"'], ['"me@example.com"']],
    ["paste-plain", ["Shft+Alt+GUI+Keyboard V"], ["Ctrl+Shft+Keyboard V"]],
    ["open-calc", OPEN_MAC("calc"), OPEN_WIN("calc")],
    ["open-notepad", OPEN_MAC("notepad"), OPEN_WIN("notepad")],
    ["open-url", OPEN_MAC("example.com"), OPEN_WIN("example.com")],
    [
      "select-copy-close",
      ["GUI+Keyboard A", "GUI+Keyboard C", "GUI+Keyboard W"],
      ["Ctrl+Keyboard A", "Ctrl+Keyboard C", "Ctrl+Keyboard W"],
    ],
    ["lock-screen", ["Ctrl+GUI+Keyboard Q"], ["GUI+Keyboard L"]],
    ["show-desktop", ["Keyboard F11"], ["GUI+Keyboard D"]],
    ["quick-screenshot", ["Shft+GUI+4"], ["Shft+GUI+Keyboard S"]],
    ["close-window", ["GUI+Keyboard W"], ["Alt+Keyboard F4"]],
    ["minimize-window", ["GUI+Keyboard M"], ["GUI+Keyboard M"]],
    ["media-play-pause", ["⏯️"], ["⏯️"]],
    ["media-next", ["⇥"], ["⇥"]],
    ["media-vol-up", ["🔊"], ["🔊"]],
    ["media-mute", ["🔇"], ["🔇"]],
    ["meeting-raise-hand", ["Alt+Keyboard A"], ["Ctrl+Keyboard Y x2"]],
    ["meeting-share-screen", ["Shft+GUI+Keyboard E"], ["Ctrl+Shft+Keyboard E"]],
    ["click-spam", ["click 1 x5 50/60"], ["click 1 x5 50/60"]],
    ["auto-run", ["Keyboard W held 2000"], ["Keyboard W held 2000"]],
    ["quick-swap", ["1", "wait 50", "2", "wait 50", "1"], ["1", "wait 50", "2", "wait 50", "1"]],
    [
      "copy-search",
      ["GUI+Keyboard C", "GUI+Keyboard T", "GUI+Keyboard V", "Ret"],
      ["Ctrl+Keyboard C", "Ctrl+Keyboard T", "Ctrl+Keyboard V", "Ret"],
    ],
  ])("%s presses what its name says", (id, mac, windows) => {
    const template = MACRO_TEMPLATES.find((m) => m.id === id)!;
    const on = (p: Platform) => pressed(template.build(p));
    expect([on("mac"), on("windows")]).toEqual([mac, windows]);
  });

  it("lists 21 templates in their order, with both names", () => {
    expect(MACRO_TEMPLATES).toHaveLength(21);
    expect(MACRO_TEMPLATES[0].id).toBe("email-snippet");
    expect(MACRO_TEMPLATES.at(-1)!.id).toBe("copy-search");
    expect(MACRO_TEMPLATES.every((m) => m.nameZh && m.nameEn)).toBe(true);
    expect(MOD).toEqual({ Ctrl: 1, Shift: 2, Alt: 4, GUI: 8 });
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "mac"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "windows"],
  ])("detects the platform of %s", (agent, platform) => expect(detectPlatform(agent)).toBe(platform));
});
