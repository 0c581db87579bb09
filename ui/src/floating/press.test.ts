import { describe, expect, it } from "vitest";
import { gripWithin, movedFarEnough } from "./press";

describe("press", () => {
  it.each([
    [{ x: 105, y: 100 }, false],
    [{ x: 103, y: 104 }, false],
    [{ x: 106, y: 100 }, true],
    [{ x: 100, y: 94 }, true],
    [{ x: 100, y: 106 }, true],
  ])("a press from (100, 100) to %j is a drag: %j", (to, drag) => {
    expect(movedFarEnough({ x: 100, y: 100 }, to)).toBe(drag);
  });

  it.each([
    [
      { x: 58, y: 16 },
      { x: 0.5, y: 0.5 },
    ],
    [
      { x: -20, y: 40 },
      { x: 0, y: 1 },
    ],
    [
      { x: 116, y: 0 },
      { x: 1, y: 0 },
    ],
  ])("grips the body at %j as %j", (pointer, grip) => {
    const g = gripWithin({ left: 0, top: 0, width: 116, height: 32 }, pointer);
    expect(g.x).toBeCloseTo(grip.x, 9);
    expect(g.y).toBeCloseTo(grip.y, 9);
  });

  it("grips an empty body at its corner", () => {
    expect(gripWithin({ left: 0, top: 0, width: 0, height: 0 }, { x: 5, y: 5 })).toEqual({ x: 0, y: 0 });
  });
});
