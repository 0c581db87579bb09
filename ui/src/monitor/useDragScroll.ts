// Sideways scrolling of a strip by dragging it with the mouse's primary button. A drag begins after a few
// pixels; the click that ends a drag is swallowed, so a drag never presses the button under the pointer.
import { useCallback, useRef, type MouseEvent, type PointerEvent } from "react";

export const DRAG_THRESHOLD_PX = 5;

interface Drag {
  pointerId: number;
  startX: number;
  startScroll: number;
  dragging: boolean;
}

export function useDragScroll<T extends HTMLElement>() {
  const drag = useRef<Drag | null>(null);
  const swallowClick = useRef(false);

  const onPointerDown = useCallback((event: PointerEvent<T>) => {
    if (event.pointerType !== "mouse" || event.button !== 0) return;
    swallowClick.current = false;
    drag.current = {
      pointerId: event.pointerId,
      startX: event.clientX,
      startScroll: event.currentTarget.scrollLeft,
      dragging: false,
    };
  }, []);

  const onPointerMove = useCallback((event: PointerEvent<T>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    const dx = event.clientX - d.startX;
    if (!d.dragging && Math.abs(dx) < DRAG_THRESHOLD_PX) return;
    if (!d.dragging) {
      d.dragging = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
    }
    event.currentTarget.scrollLeft = d.startScroll - dx;
  }, []);

  const onPointerEnd = useCallback((event: PointerEvent<T>) => {
    const d = drag.current;
    if (!d || d.pointerId !== event.pointerId) return;
    swallowClick.current = d.dragging;
    drag.current = null;
  }, []);

  const onClickCapture = useCallback((event: MouseEvent<T>) => {
    if (!swallowClick.current) return;
    swallowClick.current = false;
    event.preventDefault();
    event.stopPropagation();
  }, []);

  return { onPointerDown, onPointerMove, onPointerUp: onPointerEnd, onPointerCancel: onPointerEnd, onClickCapture };
}
