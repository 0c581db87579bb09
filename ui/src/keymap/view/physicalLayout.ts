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

interface Size {
  width: number;
  height: number;
}

export interface Rect extends Size {
  left: number;
  top: number;
}

// The zoom at which the drawing and a margin on each side fill `room` in one direction; not a number for
// a room of no size.
function fittingScale(drawing: Size, room: Size, margin: number): number {
  return Math.min(room.width / (drawing.width + 2 * margin), room.height / (drawing.height + 2 * margin));
}

export interface AutoFit {
  scale: number;
  /** The drawing's top left corner in the area, as drawn at `scale`. */
  left: number;
  top: number;
}

/**
 * The zoom and place of "auto": the largest zoom that fits the drawing, with a margin of 5 % of the window's
 * smaller side, into the area, or, when controls hold its top right corner (`corner`, in the area's
 * coordinates), into the room beside them or the room below them, whichever gives the larger zoom; placed as
 * near the area's centre as that room allows. An area of no size draws at 1.
 */
export function autoFit(drawing: Size, area: Size, corner: Rect | undefined, windowSize: Size): AutoFit {
  const margin = 0.05 * Math.min(windowSize.width, windowSize.height);
  let rooms: Rect[] = [{ left: 0, top: 0, ...area }];
  if (corner && corner.width > 0 && corner.height > 0) {
    const below = Math.max(0, corner.top + corner.height);
    rooms = [
      { left: 0, top: 0, width: Math.min(area.width, Math.max(0, corner.left)), height: area.height },
      { left: 0, top: below, width: area.width, height: Math.max(0, area.height - below) },
    ];
  }
  let best: { room: Rect; scale: number } | undefined;
  for (const room of rooms) {
    const scale = fittingScale(drawing, room, margin);
    if (Number.isFinite(scale) && scale > 0 && (!best || scale > best.scale)) best = { room, scale };
  }
  const scale = best?.scale ?? 1;
  const width = drawing.width * scale;
  const height = drawing.height * scale;
  const centred = { left: (area.width - width) / 2, top: (area.height - height) / 2 };
  if (!best) return { scale, ...centred };
  const { room } = best;
  // The margin is part of the drawing, so it is scaled with the keys.
  const gap = margin * scale;
  const within = (at: number, start: number, end: number) => Math.min(Math.max(at, start), Math.max(start, end));
  return {
    scale,
    left: within(centred.left, room.left + gap, room.left + room.width - gap - width),
    top: within(centred.top, room.top + gap, room.top + room.height - gap - height),
  };
}
