import { describe, expect, it } from "vitest";
import { layerNameByteLimit, layerNameCells, truncateLayerNameToBytes } from "./layerNames";

describe("layer names", () => {
  it.each([
    ["ab中c", 4, "ab"],
    ["ab中c", 5, "ab中"],
    ["ab中c", 6, "ab中c"],
    ["a b中", 3, "a b"],
    ["ab 中", 4, "ab"],
    ["😀x", 3, ""],
    ["abc", 0, ""],
    ["abc", -1, ""],
  ])("truncateLayerNameToBytes(%j, %i) keeps %j", (name, max, kept) => {
    expect(truncateLayerNameToBytes(name, max)).toBe(kept);
  });

  it.each([
    ["Codex", 5],
    ["一二三四五六七八九十", 20],
    ["한글", 4],
    ["ＡＢ", 4],
    ["a中", 3],
  ])("layerNameCells(%j) is %i", (name, cells) => {
    expect(layerNameCells(name)).toBe(cells);
  });

  it("takes the keypad's byte limit, or 20 when it reports none", () => {
    expect([layerNameByteLimit(12), layerNameByteLimit(0), layerNameByteLimit(undefined)]).toEqual([12, 20, 20]);
  });
});
