// Rows that arrive fade and drop in; rows whose place changed glide from where they were. After a
// pointer drop a row glides from where it was let go, and rows that already stood in their new place stay.
import { useLayoutEffect, type MutableRefObject } from "react";
import { MOTION, play } from "../../toolkit/motion";
import type { Landing } from "./usePointerReorder";

function glide(row: HTMLElement, by: number) {
  // Under reduced motion the glide is skipped rather than turned into a fade.
  play(row, [{ transform: `translateY(${by}px)` }, { transform: "none" }], { duration: MOTION.slow, fill: "none" }, []);
}

function fadeIn(row: HTMLElement) {
  play(
    row,
    [
      { opacity: 0, transform: "translateY(-8px)" },
      { opacity: 1, transform: "none" },
    ],
    { duration: MOTION.slow, fill: "none" },
  );
}

export function useRowMotion(list: HTMLElement | null, landing: MutableRefObject<Landing | undefined>) {
  useLayoutEffect(() => {
    if (!list) return;
    let places = new Map<string, number>();
    // The list's rows are placed by the collection a commit after the list itself renders, so the
    // places are compared whenever the rows under the list change.
    const compare = () => {
      const rows = [...list.querySelectorAll<HTMLElement>("[data-layer-id]")];
      const shownBefore = places.size > 0;
      const landed = shownBefore ? landing.current : undefined;
      if (landed) landed.rest();
      const seen = new Map<string, number>();
      for (const row of rows) {
        const id = row.dataset.layerId!;
        const top = row.offsetTop;
        seen.set(id, top);
        if (!shownBefore) continue;
        const before = places.get(id);
        const dropped = landed?.tops.get(id);
        if (dropped !== undefined) {
          const by = dropped - row.getBoundingClientRect().top;
          if (Math.abs(by) >= 0.5) glide(row, by);
        } else if (before === undefined) fadeIn(row);
        else if (before !== top) glide(row, before - top);
      }
      places = seen;
    };
    compare();
    const observer = new MutationObserver(compare);
    observer.observe(list, { childList: true });
    return () => observer.disconnect();
  }, [list, landing]);
}
