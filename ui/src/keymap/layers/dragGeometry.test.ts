import { describe, expect, it } from "vitest";
import { dragTarget, FALLBACK_ROW_PITCH, gapOffset, isReportedMove, rowPitch } from "./dragGeometry";

// Four rows of 40 px at rest, their middles at 20, 60, 100 and 140.
const MIDDLES = [20, 60, 100, 140];

describe("drag geometry", () => {
  it.each([
    [0, 44, 44],
    [undefined, 44, FALLBACK_ROW_PITCH],
    [10, undefined, FALLBACK_ROW_PITCH],
    [10, 10, FALLBACK_ROW_PITCH],
  ])("the pitch of rows at %s and %s is %s", (top0, top1, pitch) => expect(rowPitch(top0, top1)).toBe(pitch));

  it.each([
    ["row 1 held over its own place", 1, 70, 1],
    ["row 1 just past row 2's middle", 1, 101, 2],
    ["row 1 below every row", 1, 500, 3],
    ["row 3 over row 2", 3, 90, 2],
    ["row 3 over row 1", 3, 50, 1],
    ["row 3 above row 0", 3, -30, 1],
    ["row 2 over row 0", 2, 19, 1],
  ])("%s lands at its target", (_, from, pointer, target) => expect(dragTarget(pointer, MIDDLES, from)).toBe(target));

  it("keeps index 1 in a list of the main layer and one more", () => {
    expect(dragTarget(500, [20, 60], 1)).toBe(1);
  });

  it.each([
    [1, 3, [0, 0, -40, -40]],
    [3, 1, [0, 40, 40, 0]],
    [2, 2, [0, 0, 0, 0]],
  ])("from %s to %s the rows step by %j", (from, target, offsets) =>
    expect(MIDDLES.map((_, index) => gapOffset(index, from, target, 40))).toEqual(offsets),
  );

  it.each([
    [1, 3, true],
    [3, 3, false],
    [0, 2, false],
    [2, 0, false],
  ])("a drop from %s to %s is reported: %s", (from, target, reported) =>
    expect(isReportedMove(from, target)).toBe(reported),
  );
});
