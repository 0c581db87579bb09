import { describe, expect, it } from "vitest";
import {
  CAPSULE_LENGTH,
  CAPSULE_SHADOW,
  CAPSULE_THICKNESS,
  type CapsulePlacement,
  type FloatingMonitor,
  type FloatingRect,
  capsuleSize,
  clamp,
  constrainPlacement,
  dockPlacement,
  dragPlacement,
  initialLayout,
  layoutFloating,
  monitorAt,
  snapPlacement,
} from "./geometry";

const third = 1 / 3;
const fullHd: FloatingMonitor = { area: { x: 0, y: 0, width: 1920, height: 1080 }, scale: 1 };
const uhd: FloatingMonitor = { area: { x: 0, y: 0, width: 3840, height: 2160 }, scale: 2 };
// A second display to the right of the first, at twice its scale.
const beside: FloatingMonitor = { area: { x: 1920, y: 0, width: 2560, height: 1400 }, scale: 2 };

function expectRect(actual: FloatingRect | null, [x, y, width, height]: number[]) {
  expect(actual).not.toBeNull();
  expect(actual!.x).toBeCloseTo(x, 9);
  expect(actual!.y).toBeCloseTo(y, 9);
  expect(actual!.width).toBeCloseTo(width, 9);
  expect(actual!.height).toBeCloseTo(height, 9);
}

function expectPlacement(actual: CapsulePlacement, expected: CapsulePlacement) {
  expect(actual.edge).toBe(expected.edge);
  expect(actual.x).toBeCloseTo(expected.x, 9);
  expect(actual.y).toBeCloseTo(expected.y, 9);
}

describe("sizes", () => {
  it("draws the body at two thirds of its design size", () => {
    expect(CAPSULE_LENGTH).toBe(116);
    expect(CAPSULE_THICKNESS).toBeCloseTo(100 * third, 12);
    expect(CAPSULE_SHADOW).toBe(4);
  });

  it.each([
    ["left", true],
    ["right", true],
    ["top", false],
    ["bottom", false],
    [null, false],
  ] as const)("stands upright on edge %j: %j", (edge, vertical) => {
    const size = capsuleSize(edge);
    expect(size.vertical).toBe(vertical);
    expect(vertical ? size.height : size.width).toBe(CAPSULE_LENGTH);
  });

  it("clamps, raising a high bound below the low one to it", () => {
    expect(clamp(5, 0, 10)).toBe(5);
    expect(clamp(-5, 0, 10)).toBe(0);
    expect(clamp(15, 0, 10)).toBe(10);
    expect(clamp(15, 8, -24)).toBe(8);
  });
});

describe("layoutFloating", () => {
  it("lays out a free body at (100, 100) on a full HD display, with the card below", () => {
    const placement: CapsulePlacement = { edge: null, x: 100, y: 100 };
    const closed = layoutFloating(placement, fullHd, false);
    expect(closed.frame).toEqual({ x: 96, y: 96, width: 124, height: 42 });
    expectRect(closed.capsule, [4, 4, 116, 100 * third]);
    expect(closed.detail).toBeNull();
    expect(closed.detailFrame).toBeNull();
    expect(closed.vertical).toBe(false);

    const open = layoutFloating(placement, fullHd, true);
    expect(open.detailFrame).toEqual({ x: 20, y: 137, width: 276, height: 277 });
    expectRect(open.detail, [6, 6 + third, 264, 264]);
  });

  it("pins a body docked right on a scale-2 display and opens the card to its left", () => {
    const layout = layoutFloating({ edge: "right", x: 100, y: 100 }, uhd, true);
    expectPlacement(layout.placement, { edge: "right", x: 3840 - (100 * third + 8) * 2, y: 100 });
    expect(layout.frame).toEqual({ x: 3749, y: 92, width: 83, height: 248 });
    expect(layout.detailFrame).toEqual({ x: 3197, y: 4, width: 553, height: 552 });
    expect(layout.vertical).toBe(true);
  });

  it("keeps its members, and a placement's, in a fixed order", () => {
    const layout = layoutFloating({ x: 100, y: 100, edge: null } as CapsulePlacement, fullHd, true);
    expect(Object.keys(layout)).toEqual(["frame", "capsule", "detail", "detailFrame", "placement", "vertical"]);
    expect(Object.keys(layout.placement)).toEqual(["edge", "x", "y"]);
    expect(Object.keys(layout.frame)).toEqual(["x", "y", "width", "height"]);
  });

  it("starts at (8, 8) on the fallback display", () => {
    expect(initialLayout.placement).toEqual({ edge: null, x: 8, y: 8 });
    expect(initialLayout.frame).toEqual({ x: 4, y: 4, width: 124, height: 42 });
  });

  it.each([
    // name, monitor, placement, card above?, card rectangle in physical pixels (x, y, width, height)
    [
      "a free body at the top margin opens below",
      fullHd,
      { edge: null, x: 500, y: 8 },
      false,
      [426, 8 + 100 * third + 10, 264, 264],
    ],
    [
      "a free body near the bottom opens above",
      fullHd,
      { edge: null, x: 500, y: 1000 },
      true,
      [426, 1000 - 10 - 264, 264, 264],
    ],
    [
      "a body docked to the top opens below",
      fullHd,
      { edge: "top", x: 500, y: 600 },
      false,
      [426, 8 + 100 * third + 10, 264, 264],
    ],
    [
      "a body docked to the bottom opens above",
      fullHd,
      { edge: "bottom", x: 500, y: 0 },
      true,
      [426, 1080 - (100 * third + 8) - 10 - 264, 264, 264],
    ],
    [
      "on a scale-2 display the card is twice as large",
      beside,
      { edge: null, x: 3000, y: 1300 },
      true,
      [2852, 752, 528, 528],
    ],
    [
      "a body docked left opens to its right",
      fullHd,
      { edge: "left", x: 0, y: 500 },
      false,
      [8 + 100 * third + 10, 500 + 58 - 132, 264, 264],
    ],
  ] as const)("%s", (_name, monitor, placement, above, card) => {
    const layout = layoutFloating(placement as CapsulePlacement, monitor, true);
    const d = monitor.scale;
    const body = layout.placement;
    const detail = layout.detail!;
    const detailFrame = layout.detailFrame!;
    // Back to physical pixels of the desktop from the rectangle inside the detail window.
    const physical = [detailFrame.x + detail.x * d, detailFrame.y + detail.y * d, detail.width * d, detail.height * d];
    expectRect({ x: physical[0], y: physical[1], width: physical[2], height: physical[3] }, [...card]);
    if (!layout.vertical) expect(physical[1] < body.y).toBe(above);
  });

  it("cuts the card to the room on its side, but never below one physical pixel", () => {
    const shallow: FloatingMonitor = { area: { x: 0, y: 0, width: 400, height: 50 }, scale: 1 };
    const layout = layoutFloating({ edge: "top", x: 100, y: 0 }, shallow, true);
    expect(layout.detail!.height).toBe(1);
    const roomy: FloatingMonitor = { area: { x: 0, y: 0, width: 400, height: 200 }, scale: 1 };
    const cut = layoutFloating({ edge: "top", x: 100, y: 0 }, roomy, true);
    expect(cut.detail!.height).toBeCloseTo(200 - 8 - 100 * third - 18, 9);
  });

  it("covers the body and its shadow with whole pixels at any fractional position", () => {
    for (const x of [100.25, 100.5, 100.75, 333 + third]) {
      const { frame, capsule } = layoutFloating({ edge: null, x, y: x }, fullHd, false);
      expect(Number.isInteger(frame.x) && Number.isInteger(frame.width)).toBe(true);
      expect(frame.x).toBeLessThanOrEqual(x - CAPSULE_SHADOW);
      expect(frame.x + frame.width).toBeGreaterThanOrEqual(x + CAPSULE_LENGTH + CAPSULE_SHADOW);
      expect(capsule.x).toBeCloseTo(x - frame.x, 9);
    }
  });
});

describe("monitorAt", () => {
  const twoDisplays = [fullHd, beside];

  it.each([
    ["inside the first", { x: 1900, y: 500 }, fullHd],
    ["below the second, nearer to it", { x: 2000, y: 1420 }, beside],
    ["below the first and left of the second, nearer to the first", { x: 1890, y: 1100 }, fullHd],
    ["on the shared edge, the first listed", { x: 1920, y: 500 }, fullHd],
  ])("picks the display %s", (_name, point, expected) => {
    expect(monitorAt(point, twoDisplays)).toBe(expected);
  });

  it("picks the first listed when two are equally far", () => {
    const left: FloatingMonitor = { area: { x: 0, y: 0, width: 100, height: 100 }, scale: 1 };
    const right: FloatingMonitor = { area: { x: 200, y: 0, width: 100, height: 100 }, scale: 2 };
    expect(monitorAt({ x: 150, y: 50 }, [left, right])).toBe(left);
    expect(monitorAt({ x: 150, y: 50 }, [right, left])).toBe(right);
  });

  it("fails without any display", () => {
    expect(() => monitorAt({ x: 0, y: 0 }, [])).toThrow("No display work area available");
  });
});

describe("snapping and docking", () => {
  it.each([
    ["stays free in the middle", fullHd, { edge: null, x: 100, y: 500 }, { edge: null, x: 100, y: 500 }],
    [
      "docks right within 32 pixels",
      fullHd,
      { edge: null, x: 1776, y: 500 },
      { edge: "right", x: 1920 - (8 + 100 * third), y: 500 - 124 / 3 },
    ],
    ["docks to the top 20 pixels below it", fullHd, { edge: null, x: 900, y: 28 }, { edge: "top", x: 900, y: 8 }],
    ["docks left, not top, at equal distances", fullHd, { edge: null, x: 18, y: 18 }, { edge: "left", x: 8, y: 8 }],
    [
      "docks a body beyond the margin",
      fullHd,
      { edge: null, x: -50, y: 500 },
      { edge: "left", x: 8, y: 500 - 124 / 3 },
    ],
    [
      "stays free 52 pixels from the top at scale 1",
      fullHd,
      { edge: null, x: 900, y: 60 },
      { edge: null, x: 900, y: 60 },
    ],
    [
      "docks 44 pixels from the top at scale 2",
      beside,
      { edge: null, x: 3000, y: 60 },
      { edge: "top", x: 3000, y: 16 },
    ],
    [
      "docks to the right edge of the second display",
      beside,
      { edge: null, x: 4172, y: 700 },
      { edge: "right", x: 4480 - (8 + 100 * third) * 2, y: 700 - 248 / 3 },
    ],
    [
      "docks to the seam's left edge of the second display",
      beside,
      { edge: null, x: 1960, y: 700 },
      { edge: "left", x: 1936, y: 700 - 248 / 3 },
    ],
    [
      "frees a docked body dragged inwards",
      fullHd,
      { edge: "left", x: 400, y: 500 },
      { edge: null, x: 400 - 124 / 3, y: 500 + 124 / 3 },
    ],
  ] as const)("%s", (_name, monitor, placement, expected) => {
    expectPlacement(snapPlacement(placement as CapsulePlacement, monitor), expected as CapsulePlacement);
  });

  it("docks a body 30 pixels from the left at scale 2 and turns it upright around its centre", () => {
    const p: CapsulePlacement = { edge: null, x: 30, y: 600 };
    const snapped = snapPlacement(p, uhd);
    expectPlacement(snapped, { edge: "left", x: 16, y: 600 - (116 - 100 * third) });
    expect(capsuleSize(snapped.edge).vertical).toBe(true);
  });

  it("turns around the centre when docking by button and keeps the body inside the margins", () => {
    const p: CapsulePlacement = { edge: null, x: 900, y: 500 };
    expectPlacement(dockPlacement(p, "bottom", fullHd), { edge: "bottom", x: 900, y: 1080 - (100 * third + 8) });
    expectPlacement(dockPlacement(p, "right", uhd), {
      edge: "right",
      x: 3840 - (100 * third + 8) * 2,
      y: 500 - (116 - 100 * third),
    });
    expectPlacement(dockPlacement({ edge: "left", x: 8, y: 5000 }, null, fullHd), {
      edge: null,
      x: 8,
      y: 1080 - 124 / 3,
    });
  });

  it("puts a body on a work area narrower than itself at the left margin", () => {
    const narrow: FloatingMonitor = { area: { x: 50, y: 0, width: 100, height: 800 }, scale: 1 };
    expectPlacement(constrainPlacement({ edge: null, x: 500, y: 300 }, narrow), { edge: null, x: 58, y: 300 });
  });

  it.each([
    ["grip at the centre", { x: 500, y: 300 }, { x: 0.5, y: 0.5 }, fullHd, { edge: null, x: 442, y: 300 - 50 / 3 }],
    ["grip at the corner, held to the margin", { x: 2, y: 2 }, { x: 0, y: 0 }, fullHd, { edge: null, x: 8, y: 8 }],
    [
      "on the scale-2 display",
      { x: 3000, y: 700 },
      { x: 0.25, y: 0.5 },
      beside,
      { edge: null, x: 2942, y: 700 - 100 / 3 },
    ],
  ] as const)("drags with the %s", (_name, cursor, grip, monitor, expected) => {
    expectPlacement(dragPlacement(cursor, grip, monitor), expected as CapsulePlacement);
  });
});
