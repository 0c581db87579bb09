// A key's name drawn as large as its key lets it: whole words only, the longest on one line.
import { useLayoutEffect, useRef } from "react";

const LARGEST_PX = 12;
const SEARCH_STEPS = 8;

/** Sets the largest size at which no word runs past the label's width and its lines fit the box's height. */
function fit(label: HTMLElement, box: HTMLElement) {
  const fits = (size: number) => {
    label.style.fontSize = `${size}px`;
    return label.scrollWidth <= label.clientWidth && label.offsetHeight <= box.clientHeight;
  };
  if (fits(LARGEST_PX)) return;
  // A long word of wide letters needs a small size; the drawing's zoom makes it readable.
  let [small, large] = [0, LARGEST_PX];
  for (let step = 0; step < SEARCH_STEPS; step++) {
    const middle = (small + large) / 2;
    if (fits(middle)) small = middle;
    else large = middle;
  }
  fits(small);
}

export function KeyLabel({ name }: { name: string }) {
  const box = useRef<HTMLSpanElement>(null);
  const label = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const refit = () => box.current && label.current && fit(label.current, box.current);
    refit();
    // The text face may arrive after the first layout and measure wider than its stand-in.
    let current = true;
    void document.fonts?.ready.then(() => current && refit());
    return () => {
      current = false;
    };
  }, [name]);
  return (
    <span ref={box} className="flex size-full items-center justify-center">
      <span
        ref={label}
        data-testid="key-label"
        className="block w-full leading-[1.15] font-bold break-normal [overflow-wrap:normal] [text-wrap:balance]"
      >
        {name}
      </span>
    </span>
  );
}
