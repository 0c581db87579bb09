import { describe, expect, it } from "vitest";
import type { keymap_KeyPhysicalAttrs } from "../../device";
import {
  autoScale,
  drawingSize,
  FALLBACK_PHYSICAL_LAYOUT,
  keyBox,
  knobPositions,
  sensorsOfKey,
  visualKeyIndex,
} from "./physicalLayout";
import { readZoom } from "./zoom";

const key = (x: number, y: number, over: Partial<keymap_KeyPhysicalAttrs> = {}): keymap_KeyPhysicalAttrs => ({
  width: 100,
  height: 100,
  x,
  y,
  r: 0,
  rx: 0,
  ry: 0,
  ...over,
});

describe("physical layout", () => {
  it("numbers the fallback layout's keys 1, 3, 5, 6 and 0 as 1 to 5, and keys not drawn by position + 1", () => {
    const keys = FALLBACK_PHYSICAL_LAYOUT.keys;
    expect([1, 3, 5, 6, 0].map((p) => visualKeyIndex(keys, p))).toEqual([1, 2, 3, 4, 5]);
    expect([2, 4, 9].map((p) => visualKeyIndex(keys, p))).toEqual([3, 5, 10]);
  });

  it("numbers a rotated layout by its rows, not by the rotation", () => {
    const keys = [
      key(100, 100),
      key(0, 0),
      key(0, 200),
      key(300, 0, { r: 1500, rx: 350, ry: 50 }),
      key(0, 300),
      key(200, 0),
    ];
    expect([1, 5, 3, 0, 4].map((p) => visualKeyIndex(keys, p))).toEqual([1, 2, 3, 4, 5]);
  });

  it("places and rotates a key about its rotation point, and sizes the drawing", () => {
    const box = keyBox(key(300, 0, { width: 125, height: 125, r: 1500, rx: 362, ry: 62 }));
    expect([box.left, box.top, box.width, box.height, box.rotate]).toEqual([144, 0, 58, 58, 15]);
    expect([box.originX, box.originY].map((v) => Math.round(v * 100) / 100)).toEqual([29.76, 29.76]);
    expect(keyBox(key(100, 100, { r: 900 })).originX).toBe(0);
    expect(drawingSize([key(0, 0), key(300, 100, { width: 150 })])).toEqual({ width: 216, height: 96 });
  });

  it("finds the knob by its sensor positions, else at position 0 when a sensor exists", () => {
    expect(knobPositions({ sensorCount: 1, sensorPositions: [3] })).toEqual([3]);
    expect(knobPositions({ sensorCount: 1, sensorPositions: [] })).toEqual([0]);
    expect(knobPositions({ sensorCount: 0, sensorPositions: [] })).toEqual([]);
    expect(sensorsOfKey([3, 5, 3], 3)).toEqual([0, 2]);
  });

  it("fits the drawing into its area with a margin of 5 % of the window's smaller side", () => {
    expect(
      autoScale({ width: 200, height: 100 }, { width: 440, height: 400 }, { width: 1000, height: 400 }),
    ).toBeCloseTo(440 / 240);
    expect(autoScale({ width: 200, height: 100 }, { width: 0, height: 0 }, { width: 1000, height: 400 })).toBe(1);
  });

  it.each([
    ["auto", "auto"],
    ["1.5", 1.5],
    ["0", "auto"],
    ["", "auto"],
    ["big", "auto"],
  ])("reads a stored zoom of %j as %j", (text, zoom) => {
    expect(readZoom(text)).toBe(zoom);
  });
});
