// A press on the capsule body: where it grips the body, and when it turns into a drag.

import { clamp, type Point } from "./geometry";

/** A press that moves this far (CSS pixels, straight line) is a drag; anything less is still a click. */
export const DRAG_DISTANCE = 6;

export interface BodyRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The pointer's place within the body's on-screen rectangle, as fractions limited to 0 .. 1. */
export function gripWithin(body: BodyRect, pointer: Point): Point {
  const fraction = (offset: number, length: number) => (length > 0 ? clamp(offset / length, 0, 1) : 0);
  return { x: fraction(pointer.x - body.left, body.width), y: fraction(pointer.y - body.top, body.height) };
}

export function movedFarEnough(start: Point, pointer: Point): boolean {
  return Math.hypot(pointer.x - start.x, pointer.y - start.y) >= DRAG_DISTANCE;
}
