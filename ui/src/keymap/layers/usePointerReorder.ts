// Reordering the layer list with the pointer: the held row is lifted and follows the pointer while the
// rows it passes step aside; a drop reports the move and leaves the rows where they stand until the list
// arrives in its new order.
import { useEffect, useRef, type MutableRefObject } from "react";
import { MOTION, prefersReducedMotion } from "../../toolkit/motion";
import { dragTarget, gapOffset, isReportedMove, rowPitch } from "./dragGeometry";

export const LIFT_MS = 200;
export const GAP_SLIDE_MS = 180;
export const FOLLOW_MS = 120;
export const SETTLE_BACK_MS = 150;
/** A drop whose list never arrives (a refused move, a keypad gone quiet) must not leave rows astray. */
export const REST_AFTER_RELEASE_MS = 3000;

const LIFT_PX = 4;
const LIFT_SCALE = 1.04;
const LIFT_SHADOW = "0 10px 24px rgb(0 0 0 / 0.18)";
const DIMMED_TEXT = "rgb(var(--lv-base-content) / 0.55)";
const ROW_SELECTOR = "[data-layer-id]";

/** Where each row stood on screen when a reported drop let go, kept until the list arrives again. */
export interface Landing {
  tops: Map<string, number>;
  /** Puts every row back at rest at once. */
  rest(): void;
}

interface Drag {
  pointerId: number;
  rows: HTMLElement[];
  from: number;
  target: number;
  startY: number;
  startScroll: number;
  middles: number[];
  /** How far the row may travel up (negative) and down, so it never leaves the list's rows. */
  reach: [number, number];
  pitch: number;
  reduced: boolean;
}

const rowsOf = (list: HTMLElement) => [...list.querySelectorAll<HTMLElement>(ROW_SELECTOR)];

function clearStyles(row: HTMLElement) {
  for (const property of ["transition", "transform", "box-shadow", "z-index", "position", "background-color", "color"])
    row.style.removeProperty(property);
}

function onScreen(row: HTMLElement | undefined): DOMRect | undefined {
  const box = row?.getBoundingClientRect();
  return box && box.height > 0 ? box : undefined;
}

export function usePointerReorder({
  list,
  enabled,
  onMoved,
}: {
  list: HTMLElement | null;
  enabled: boolean;
  onMoved: (from: number, to: number) => void;
}): MutableRefObject<Landing | undefined> {
  const landing = useRef<Landing | undefined>(undefined);
  const latestOnMoved = useRef(onMoved);
  latestOnMoved.current = onMoved;

  useEffect(() => {
    if (!list || !enabled) return;
    let drag: Drag | undefined;
    let restTimer: ReturnType<typeof setTimeout> | undefined;

    const rest = () => {
      clearTimeout(restTimer);
      restTimer = undefined;
      landing.current = undefined;
      rowsOf(list).forEach(clearStyles);
    };
    const restLater = () => {
      clearTimeout(restTimer);
      restTimer = setTimeout(rest, REST_AFTER_RELEASE_MS);
    };

    const placeGap = (held: Drag) =>
      held.rows.forEach((row, index) => {
        if (index === held.from) return;
        const offset = gapOffset(index, held.from, held.target, held.pitch);
        row.style.transition = held.reduced ? "none" : `transform ${GAP_SLIDE_MS}ms ${MOTION.easeOut}`;
        row.style.transform = offset === 0 ? "" : `translateY(${offset}px)`;
      });

    const follow = (held: Drag, pointerDy: number, duration: number) => {
      const row = held.rows[held.from];
      // The list scrolls and clips: a row carried past its first or last row would vanish from sight.
      const dy = Math.min(Math.max(pointerDy, held.reach[0]), held.reach[1]);
      if (held.reduced) {
        row.style.transition = "none";
        row.style.transform = `translateY(${dy}px)`;
        return;
      }
      row.style.transition = [
        `transform ${duration}ms ${MOTION.easeOut}`,
        `box-shadow ${LIFT_MS}ms ${MOTION.easeOut}`,
      ].join(", ");
      row.style.transform = `translateY(${dy - LIFT_PX}px) scale(${LIFT_SCALE})`;
    };

    const stopListening = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
      window.removeEventListener("pointercancel", onCancel);
    };

    const settleBack = (held: Drag) => {
      if (held.reduced) return rest();
      const moved = held.rows[held.from];
      for (const row of held.rows) {
        row.style.transition = [
          `transform ${SETTLE_BACK_MS}ms ${MOTION.easeOut}`,
          `box-shadow ${SETTLE_BACK_MS}ms ${MOTION.easeOut}`,
        ].join(", ");
        row.style.transform = "";
        row.style.boxShadow = "";
      }
      const settled = (event: TransitionEvent) => {
        if (event.target !== moved || event.propertyName !== "transform") return;
        moved.removeEventListener("transitionend", settled);
        rest();
      };
      moved.addEventListener("transitionend", settled);
      restLater();
    };

    const onDown = (event: PointerEvent) => {
      if (drag || event.button !== 0 || !(event.target instanceof Element)) return;
      if (event.target.closest("button")) return;
      const row = event.target.closest<HTMLElement>(ROW_SELECTOR);
      if (!row || !list.contains(row)) return;
      const rows = rowsOf(list);
      const from = rows.indexOf(row);
      if (from <= 0) return;
      rest();
      event.preventDefault();
      const boxes = rows.map((r) => r.getBoundingClientRect());
      drag = {
        pointerId: event.pointerId,
        rows,
        from,
        target: from,
        startY: event.clientY,
        startScroll: list.scrollTop,
        middles: boxes.map((box) => box.top + box.height / 2),
        reach: [boxes[0].top - boxes[from].top, boxes[boxes.length - 1].bottom - boxes[from].bottom],
        pitch: rowPitch(onScreen(rows[0])?.top, onScreen(rows[1])?.top),
        reduced: prefersReducedMotion(),
      };
      row.style.position = "relative";
      row.style.zIndex = "10";
      // A held row passes over the others: without a ground of its own their names would show through.
      row.style.backgroundColor = "rgb(var(--lv-base-100))";
      // The held row stays opaque over the rows it passes; without motion it is dimmed by its text alone.
      if (drag.reduced) row.style.color = DIMMED_TEXT;
      else row.style.boxShadow = LIFT_SHADOW;
      follow(drag, 0, LIFT_MS);
      window.addEventListener("pointermove", onMove);
      window.addEventListener("pointerup", onUp);
      window.addEventListener("pointercancel", onCancel);
    };

    function onMove(event: PointerEvent) {
      const held = drag;
      if (!held || event.pointerId !== held.pointerId) return;
      // The middles were measured before any scroll of the list since the lift.
      const scrolled = list!.scrollTop - held.startScroll;
      follow(held, event.clientY - held.startY + scrolled, FOLLOW_MS);
      const target = dragTarget(event.clientY + scrolled, held.middles, held.from);
      if (target === held.target) return;
      held.target = target;
      placeGap(held);
    }

    function onUp(event: PointerEvent) {
      const held = drag;
      if (!held || event.pointerId !== held.pointerId) return;
      drag = undefined;
      stopListening();
      if (!isReportedMove(held.from, held.target)) return settleBack(held);
      landing.current = {
        tops: new Map(held.rows.map((row) => [row.dataset.layerId!, row.getBoundingClientRect().top])),
        rest,
      };
      restLater();
      latestOnMoved.current(held.from, held.target);
    }

    function onCancel(event: PointerEvent) {
      if (!drag || event.pointerId !== drag.pointerId) return;
      drag = undefined;
      stopListening();
      rest();
    }

    list.addEventListener("pointerdown", onDown);
    return () => {
      list.removeEventListener("pointerdown", onDown);
      stopListening();
      rest();
    };
  }, [list, enabled]);

  return landing;
}
