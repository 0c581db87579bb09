// Where an element stands within another, followed as either of them or the window changes size.
import { useEffect, useState } from "react";
import type { Rect } from "./physicalLayout";

export function useBoxWithin(element: HTMLElement | null, within: HTMLElement | null): Rect | undefined {
  const [box, setBox] = useState<Rect>();
  useEffect(() => {
    if (!element || !within) return;
    const measure = () => {
      const outer = within.getBoundingClientRect();
      const inner = element.getBoundingClientRect();
      const next = {
        left: inner.left - outer.left,
        top: inner.top - outer.top,
        width: inner.width,
        height: inner.height,
      };
      setBox((held) =>
        held && (Object.keys(next) as (keyof Rect)[]).every((side) => held[side] === next[side]) ? held : next,
      );
    };
    measure();
    window.addEventListener("resize", measure);
    const observer = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(measure);
    observer?.observe(element);
    observer?.observe(within);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [element, within]);
  return box;
}
