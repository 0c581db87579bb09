import { describe, expect, it } from "vitest";
import { type SlotSource, slotState, slotsInUse } from "./slots";

const live = (mode: string, win: number, states: number[]): SlotSource => ({ mode, win, states });

describe("slot states", () => {
  it.each([
    ["mode off shows every slot as none", live("off", 4, [0, 1, 2, 0]), false, [4, 4, 4, 4]],
    ["win 2.7 uses the first two slots", live("auto", 2.7, [1, 2, 0, 0]), false, [1, 2, 4, 4]],
    ["states 7 and 1.5 show offline", live("codex", 4, [7, 1.5, 0, 2]), false, [3, 3, 0, 2]],
    ["a negative win uses no slot", live("codex", -1, [0, 0, 0, 0]), false, [4, 4, 4, 4]],
    ["a win above four uses four", live("codex", 9, [0, 1, 2, 3]), false, [0, 1, 2, 3]],
    ["a failed fetch shows every slot offline", live("codex", 4, [0, 1, 2, 0]), true, [3, 3, 3, 3]],
    ["no live data yet shows none", null, false, [4, 4, 4, 4]],
  ] as const)("%s", (_name, source, failed, expected) => {
    expect([0, 1, 2, 3].map((n) => slotState(n, source, failed))).toEqual(expected);
  });

  it("counts the slots in use", () => {
    expect(slotsInUse(live("auto", 2.7, []))).toBe(2);
    expect(slotsInUse(live("off", 4, []))).toBe(0);
    expect(slotsInUse(null)).toBe(0);
  });
});
