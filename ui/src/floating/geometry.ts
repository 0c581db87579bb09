// Where the capsule body, its window and the task card go, from the environment the back end reports.
// Placements, work areas, cursors and frames are physical pixels; design lengths are CSS pixels and are
// multiplied by the display's scale where they meet physical values. Nothing here keeps state.
import type { CapsulePlacement, Edge } from "../monitor";

export type { CapsulePlacement, Edge };

export const CAPSULE_SCALE = 2 / 3;
export const CAPSULE_LENGTH = 174 * CAPSULE_SCALE;
export const CAPSULE_THICKNESS = 50 * CAPSULE_SCALE;
export const CAPSULE_SHADOW = 6 * CAPSULE_SCALE;
export const MARGIN = 8;
export const SHADOW = 6;
export const GAP = 10;
export const CARD_LIMIT = 264;
export const SNAP_DISTANCE = 32;

export interface FloatingRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FloatingMonitor {
  area: FloatingRect;
  scale: number;
}

export interface CapsuleSize {
  width: number;
  height: number;
  vertical: boolean;
}

export interface Point {
  x: number;
  y: number;
}

/** Members in this order, so two layouts compare by their JSON text. */
export interface FloatingLayout {
  frame: FloatingRect;
  capsule: FloatingRect;
  detail: FloatingRect | null;
  detailFrame: FloatingRect | null;
  placement: CapsulePlacement;
  vertical: boolean;
}

export const fallbackMonitor: FloatingMonitor = { area: { x: 0, y: 0, width: 1280, height: 800 }, scale: 1 };

export function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), Math.max(high, low));
}

function placement(edge: Edge | null, x: number, y: number): CapsulePlacement {
  return { edge, x, y };
}

function distanceToArea(point: Point, area: FloatingRect): number {
  const dx = point.x - clamp(point.x, area.x, area.x + area.width);
  const dy = point.y - clamp(point.y, area.y, area.y + area.height);
  return Math.hypot(dx, dy);
}

/** The monitor whose work area is nearest to the point; the first listed on a tie. */
export function monitorAt(point: Point, monitors: readonly FloatingMonitor[]): FloatingMonitor {
  if (monitors.length === 0) throw new Error("No display work area available");
  let best = monitors[0];
  let bestDistance = distanceToArea(point, best.area);
  for (const monitor of monitors.slice(1)) {
    const distance = distanceToArea(point, monitor.area);
    if (distance < bestDistance) {
      best = monitor;
      bestDistance = distance;
    }
  }
  return best;
}

export function capsuleSize(edge: Edge | null): CapsuleSize {
  const vertical = edge === "left" || edge === "right";
  return vertical
    ? { width: CAPSULE_THICKNESS, height: CAPSULE_LENGTH, vertical }
    : { width: CAPSULE_LENGTH, height: CAPSULE_THICKNESS, vertical };
}

/** A docked body is pinned to its edge and slides along it; a free one stays inside the margins. */
export function constrainPlacement(p: CapsulePlacement, monitor: FloatingMonitor): CapsulePlacement {
  const { area: a, scale: s } = monitor;
  const c = capsuleSize(p.edge);
  const minX = a.x + MARGIN * s;
  const minY = a.y + MARGIN * s;
  const maxX = a.x + a.width - (c.width + MARGIN) * s;
  const maxY = a.y + a.height - (c.height + MARGIN) * s;
  const x = p.edge === "left" ? minX : p.edge === "right" ? maxX : clamp(p.x, minX, maxX);
  const y = p.edge === "top" ? minY : p.edge === "bottom" ? maxY : clamp(p.y, minY, maxY);
  return placement(p.edge, x, y);
}

/** The body turns around its centre when the orientation changes. */
export function dockPlacement(p: CapsulePlacement, edge: Edge | null, monitor: FloatingMonitor): CapsulePlacement {
  const s = monitor.scale;
  const from = capsuleSize(p.edge);
  const to = capsuleSize(edge);
  const x = p.x + ((from.width - to.width) * s) / 2;
  const y = p.y + ((from.height - to.height) * s) / 2;
  return constrainPlacement(placement(edge, x, y), monitor);
}

export function snapPlacement(p: CapsulePlacement, monitor: FloatingMonitor): CapsulePlacement {
  const { area: a, scale: s } = monitor;
  const c = capsuleSize(p.edge);
  const distances: [Edge, number][] = [
    ["left", p.x - a.x - MARGIN * s],
    ["right", a.x + a.width - p.x - (c.width + MARGIN) * s],
    ["top", p.y - a.y - MARGIN * s],
    ["bottom", a.y + a.height - p.y - (c.height + MARGIN) * s],
  ];
  // The sort is stable, so equal distances keep the order left, right, top, bottom.
  const [edge, distance] = [...distances].sort((l, r) => l[1] - r[1])[0];
  return dockPlacement(p, distance <= SNAP_DISTANCE * s ? edge : null, monitor);
}

/** The grip is a point of the horizontal body, as fractions of its length and thickness. */
export function dragPlacement(cursor: Point, grip: Point, monitor: FloatingMonitor): CapsulePlacement {
  const s = monitor.scale;
  const x = cursor.x - grip.x * CAPSULE_LENGTH * s;
  const y = cursor.y - grip.y * CAPSULE_THICKNESS * s;
  return constrainPlacement(placement(null, x, y), monitor);
}

// Whole pixels below this distance from a boundary count as the boundary itself, so thirds of a
// pixel added up in floating point do not grow a frame by one pixel.
const PIXEL_TOLERANCE = 1e-6;
const floorPixel = (v: number) => Math.floor(v + PIXEL_TOLERANCE);
const ceilPixel = (v: number) => Math.ceil(v - PIXEL_TOLERANCE);

interface Framed {
  frame: FloatingRect;
  inner: FloatingRect;
}

/** The window frame that covers `r` and its margin, and where `r` lies inside that window in CSS pixels. */
function frameAround(r: FloatingRect, margin: number, d: number): Framed {
  const left = floorPixel(r.x - margin * d);
  const top = floorPixel(r.y - margin * d);
  const width = ceilPixel(r.x + r.width + margin * d) - left;
  const height = ceilPixel(r.y + r.height + margin * d) - top;
  return {
    frame: { x: left, y: top, width, height },
    inner: { x: (r.x - left) / d, y: (r.y - top) / d, width: r.width / d, height: r.height / d },
  };
}

function cardBeside(body: FloatingRect, edge: Edge | null, vertical: boolean, monitor: FloatingMonitor): FloatingRect {
  const { area: a, scale: d } = monitor;
  let width = Math.min(CARD_LIMIT * d, a.width - 2 * MARGIN * d);
  let height = Math.min(CARD_LIMIT * d, a.height - 2 * MARGIN * d);
  if (vertical) {
    width = Math.min(width, a.width - (CAPSULE_THICKNESS + GAP + 2 * MARGIN) * d);
    const x = edge === "right" ? body.x - GAP * d - width : body.x + body.width + GAP * d;
    const y = clamp(body.y + body.height / 2 - height / 2, a.y + MARGIN * d, a.y + a.height - height - MARGIN * d);
    return { x, y, width, height };
  }
  const roomAbove = body.y - a.y - (MARGIN + GAP) * d;
  const roomBelow = a.y + a.height - body.y - body.height - (MARGIN + GAP) * d;
  const above = edge === "bottom" || (edge !== "top" && roomAbove > roomBelow);
  height = Math.min(height, Math.max(1, above ? roomAbove : roomBelow));
  const x = clamp(body.x + body.width / 2 - width / 2, a.x + MARGIN * d, a.x + a.width - width - MARGIN * d);
  const y = above ? body.y - GAP * d - height : body.y + body.height + GAP * d;
  return { x, y, width, height };
}

export function layoutFloating(p: CapsulePlacement, monitor: FloatingMonitor, expanded: boolean): FloatingLayout {
  const d = monitor.scale;
  const constrained = constrainPlacement(p, monitor);
  const size = capsuleSize(constrained.edge);
  const body = { x: constrained.x, y: constrained.y, width: size.width * d, height: size.height * d };
  const capsule = frameAround(body, CAPSULE_SHADOW, d);
  const card = expanded ? frameAround(cardBeside(body, constrained.edge, size.vertical, monitor), SHADOW, d) : null;
  return {
    frame: capsule.frame,
    capsule: capsule.inner,
    detail: card ? card.inner : null,
    detailFrame: card ? card.frame : null,
    placement: constrained,
    vertical: size.vertical,
  };
}

/** The page's layout before the first environment is known. */
export const initialLayout: FloatingLayout = layoutFloating(placement(null, 8, 8), fallbackMonitor, false);
