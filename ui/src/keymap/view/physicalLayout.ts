// Where each key of a physical layout is drawn, and how keys are numbered for people.
import type { keymap_Keymap, keymap_KeyPhysicalAttrs, keymap_PhysicalLayout } from "../../device";
import { isLayerSwitchKeyPosition } from "../layerSwitchKeys";

export const ONE_U = 48;

const unitKey = (x: number, y: number): keymap_KeyPhysicalAttrs => ({
  width: 100,
  height: 100,
  x,
  y,
  r: 0,
  rx: 0,
  ry: 0,
});

export const FALLBACK_PHYSICAL_LAYOUT: keymap_PhysicalLayout = {
  name: "Lumivorne",
  keys: [
    unitKey(0, 100),
    unitKey(0, 0),
    unitKey(100, 100),
    unitKey(100, 0),
    unitKey(200, 100),
    unitKey(200, 0),
    unitKey(300, 0),
  ],
};

/** The keypad's layout at its active index, else the fallback. */
export function activeLayout(layouts: keymap_PhysicalLayout[] | undefined, activeIndex: number): keymap_PhysicalLayout {
  return layouts?.[activeIndex] ?? FALLBACK_PHYSICAL_LAYOUT;
}

export interface KeyBox {
  left: number;
  top: number;
  width: number;
  height: number;
  /** Rotation in degrees about (originX, originY), measured from the key's own corner; 0 for none. */
  rotate: number;
  originX: number;
  originY: number;
}

export function keyBox(key: keymap_KeyPhysicalAttrs, oneU = ONE_U): KeyBox {
  const unit = (value: number) => (value / 100) * oneU;
  const rx = key.rx || key.x;
  const ry = key.ry || key.y;
  return {
    left: unit(key.x),
    top: unit(key.y),
    width: unit(key.width) - 2,
    height: unit(key.height) - 2,
    rotate: key.r / 100,
    originX: unit(rx - key.x),
    originY: unit(ry - key.y),
  };
}

export function drawingSize(keys: keymap_KeyPhysicalAttrs[], oneU = ONE_U): { width: number; height: number } {
  let width = 0;
  let height = 0;
  for (const key of keys) {
    width = Math.max(width, ((key.x + key.width) / 100) * oneU);
    height = Math.max(height, ((key.y + key.height) / 100) * oneU);
  }
  return { width, height };
}

/** 1-based place of a key among the drawn keys, read by rows; position + 1 for a key not drawn. */
export function visualKeyIndex(keys: keymap_KeyPhysicalAttrs[], position: number): number {
  const order = keys
    .map((key, keyPosition) => ({ key, keyPosition }))
    .filter(({ keyPosition }) => !isLayerSwitchKeyPosition(keyPosition))
    .sort((a, b) => a.key.y - b.key.y || a.key.x - b.key.x);
  const place = order.findIndex(({ keyPosition }) => keyPosition === position);
  return place < 0 ? position + 1 : place + 1;
}

/** Key positions that are a knob's push button. */
export function knobPositions(keymap: Pick<keymap_Keymap, "sensorCount" | "sensorPositions"> | undefined): number[] {
  if (!keymap) return [];
  if (keymap.sensorPositions.length > 0) return keymap.sensorPositions;
  return keymap.sensorCount > 0 ? [0] : [];
}

/** The sensors whose push button is the key at `position`. */
export function sensorsOfKey(knobs: number[], position: number): number[] {
  return knobs.flatMap((knobPosition, sensor) => (knobPosition === position ? [sensor] : []));
}

/** The zoom that fits the drawing into its container with a margin of 5 % of the window's smaller side. */
export function autoScale(
  drawing: { width: number; height: number },
  container: { width: number; height: number },
  windowSize: { width: number; height: number },
): number {
  const margin = 0.05 * Math.min(windowSize.width, windowSize.height);
  const scale = Math.min(
    container.width / (drawing.width + 2 * margin),
    container.height / (drawing.height + 2 * margin),
  );
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}
