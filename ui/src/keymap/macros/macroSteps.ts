// The page's model of macro steps and its conversion to and from the keypad's macro messages.
import type { DictionaryKey } from "../../toolkit/i18n";
import type { macro_Macro, macro_MacroStep, macro_Macros } from "../../device";

export type MacroStep =
  | { type: "key"; usage: number; modifiers: number; repeat: number; holdMs: number; gapMs: number }
  | { type: "delay"; ms: number }
  | { type: "drag"; direction: number; button: number; durationMs: number; autoReturn: boolean }
  | { type: "text"; text: string }
  | { type: "click"; button: number; clicks: number; holdMs: number; gapMs: number }
  | { type: "scroll"; x: number; y: number }
  | { type: "move"; direction: number; durationMs: number };

export type MacroStepType = MacroStep["type"];
export type StepOf<T extends MacroStepType> = Extract<MacroStep, { type: T }>;

export interface UiMacro {
  id: number;
  name: string;
  steps: MacroStep[];
}

export interface MacroListState {
  maxMacros: number;
  maxSteps: number;
  maxNameLength: number;
  maxTextLength: number;
  macros: UiMacro[];
}

export const STEP_TYPE_KEYS: Array<[MacroStepType, DictionaryKey]> = [
  ["key", "macroStepTypeKey"],
  ["delay", "macroStepTypeDelay"],
  ["drag", "macroStepTypeDrag"],
  ["text", "macroStepTypeText"],
  ["click", "macroStepTypeClick"],
  ["scroll", "macroStepTypeScroll"],
  ["move", "macroStepTypeMove"],
];

/** Limits used while the keypad's list has not been read. */
export const FALLBACK_LIMITS = { maxSteps: 16, maxNameLength: 12, maxTextLength: 12, maxMacros: 8 };

/** The range the editor offers for each number field. */
export const FIELD_RANGES = {
  key: { repeat: [1, 9], holdMs: [0, 2000], gapMs: [0, 500] },
  delay: { ms: [10, 2000] },
  drag: { durationMs: [50, 2000] },
  click: { clicks: [1, 9], holdMs: [0, 1000], gapMs: [0, 1000] },
  scroll: { x: [-20, 20], y: [-20, 20] },
  move: { durationMs: [50, 2000] },
} as const;

export const A_KEY_USAGE = 458756;

export function defaultStep(type: MacroStepType): MacroStep {
  switch (type) {
    case "key":
      return { type, usage: A_KEY_USAGE, modifiers: 0, repeat: 1, holdMs: 50, gapMs: 30 };
    case "delay":
      return { type, ms: 200 };
    case "drag":
      return { type, direction: 1, button: 0, durationMs: 150, autoReturn: true };
    case "text":
      return { type, text: "" };
    case "click":
      return { type, button: 1, clicks: 1, holdMs: 80, gapMs: 100 };
    case "scroll":
      return { type, x: 0, y: -1 };
    case "move":
      return { type, direction: 1, durationMs: 150 };
  }
}

export function clampInt(value: number, min: number, max: number): number {
  if (!Number.isFinite(value)) return min;
  return Math.min(max, Math.max(min, Math.round(value)));
}

const withoutTrailingNul = (text: string) => text.replace(/\0+$/, "");

export function protoToUi(step: macro_MacroStep): MacroStep | undefined {
  if (step.key) {
    const { usage, modifiers, repeat, holdMs, gapMs } = step.key;
    return {
      type: "key",
      usage: usage & 0xffffff,
      modifiers: modifiers & 0xff,
      repeat: clampInt(repeat, 1, 9),
      holdMs,
      gapMs,
    };
  }
  if (step.delay) return { type: "delay", ms: step.delay.ms };
  if (step.drag) {
    const { direction, button, durationMs, autoReturn } = step.drag;
    return {
      type: "drag",
      direction: clampInt(direction, 0, 3),
      button: button === 0 ? 0 : 1,
      durationMs,
      autoReturn: !!autoReturn,
    };
  }
  if (step.text) return { type: "text", text: withoutTrailingNul(step.text.text) };
  if (step.click) {
    const { button, clicks, holdMs, gapMs } = step.click;
    return { type: "click", button: clampInt(button, 1, 3), clicks: clampInt(clicks, 1, 9), holdMs, gapMs };
  }
  if (step.scroll) return { type: "scroll", x: step.scroll.x, y: step.scroll.y };
  if (step.move)
    return { type: "move", direction: clampInt(step.move.direction, 0, 3), durationMs: step.move.durationMs };
  return undefined;
}

export function uiToProto(step: MacroStep): macro_MacroStep {
  const { type, ...fields } = step;
  return { [type]: fields } as macro_MacroStep;
}

export function macroToUi(macro: macro_Macro): UiMacro {
  return {
    id: macro.id,
    name: withoutTrailingNul(macro.name),
    steps: macro.steps.map(protoToUi).filter((s): s is MacroStep => s !== undefined),
  };
}

export function toUiState(answer: macro_Macros): MacroListState {
  return {
    maxMacros: answer.maxMacros ?? 0,
    maxSteps: answer.maxSteps ?? 0,
    maxNameLength: answer.maxNameLength ?? 0,
    maxTextLength: answer.maxTextLength ?? 0,
    macros: answer.macros.map(macroToUi),
  };
}
