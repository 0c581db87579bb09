// Rows that arrive fade and drop in; rows whose place changed glide from where they were.
import { useLayoutEffect, useRef } from "react";
import { MOTION, play } from "../../toolkit/motion";

export function useRowMotion(list: HTMLElement | null, order: readonly number[]) {
  const places = useRef(new Map<string, number>());
  const first = useRef(true);
  useLayoutEffect(() => {
    if (!list) return;
    const seen = new Map<string, number>();
    for (const row of list.querySelectorAll<HTMLElement>("[data-layer-id]")) {
      const id = row.dataset.layerId!;
      const top = row.offsetTop;
      seen.set(id, top);
      const before = places.current.get(id);
      if (first.current) continue;
      if (before === undefined) {
        play(
          row,
          [
            { opacity: 0, transform: "translateY(-8px)" },
            { opacity: 1, transform: "none" },
          ],
          { duration: MOTION.slow, fill: "none" },
        );
      } else if (before !== top) {
        play(
          row,
          [{ transform: `translateY(${before - top}px)` }, { transform: "none" }],
          { duration: MOTION.slow, fill: "none" },
          [],
        );
      }
    }
    places.current = seen;
    first.current = false;
  }, [list, order]);
}
