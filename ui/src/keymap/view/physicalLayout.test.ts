import { describe, expect, it } from "vitest";
import type { keymap_KeyPhysicalAttrs } from "../../device";
import {
  autoFit,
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
    const fit = autoFit({ width: 200, height: 100 }, { width: 440, height: 400 }, undefined, {
      width: 1000,
      height: 400,
    });
    expect(fit.scale).toBeCloseTo(440 / 240);
    // The margin is scaled with the keys.
    expect(fit.left).toBeCloseTo(20 * fit.scale);
    expect(fit.top).toBeCloseTo((400 - 100 * fit.scale) / 2);
    expect(
      autoFit({ width: 200, height: 100 }, { width: 0, height: 0 }, undefined, { width: 1000, height: 400 }).scale,
    ).toBe(1);
  });

  // The controls in the top right corner reach above the area, as the toolbar stands over the toasts' band.
  const corner = { left: 420, top: -12, width: 168, height: 90 };
  const fallback = drawingSize(FALLBACK_PHYSICAL_LAYOUT.keys);
  it.each([
    // The room beside the controls is the larger one: the keys stand left of them, centred up and down.
    [
      "a wide area",
      { width: 600, height: 300 },
      420 / 256,
      { left: 32 * (420 / 256), top: (300 - 96 * (420 / 256)) / 2 },
    ],
    // Below them is the larger one: the keys stand under them, pushed down from the centre as far as needed.
    [
      "a taller area",
      { width: 600, height: 420 },
      342 / 160,
      { left: (600 - 192 * (342 / 160)) / 2, top: 78 + 32 * (342 / 160) },
    ],
    // There the keys stand in the middle of the area, as they do without the controls.
    ["a square area", { width: 600, height: 600 }, 600 / 256, { left: 75, top: (600 - 96 * (600 / 256)) / 2 }],
  ])("fits the keys beside or below the corner's controls in %s, never under them", (_, area, scale, place) => {
    const fit = autoFit(fallback, area, corner, { width: 1024, height: 640 });
    expect(fit.scale).toBeCloseTo(scale);
    expect(fit.left).toBeCloseTo(place.left);
    expect(fit.top).toBeCloseTo(place.top);
    const right = fit.left + fallback.width * fit.scale;
    const bottom = fit.top + fallback.height * fit.scale;
    expect(right <= corner.left || fit.top >= corner.top + corner.height).toBe(true);
    const gap = 32 * fit.scale - 1e-9;
    expect([fit.left >= gap, fit.top >= gap, right <= area.width - gap, bottom <= area.height - gap]).toEqual([
      true,
      true,
      true,
      true,
    ]);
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
