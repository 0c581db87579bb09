// A key's name drawn as large as its key lets it: whole words only, the longest on one line.
import { useLayoutEffect, useRef } from "react";

const LARGEST_PX = 13;
const SMALLEST_PX = 3;
const STEP_PX = 0.5;

/** Shrinks the label until no word runs past its width and its lines fit the box's height. */
function fit(label: HTMLElement, box: HTMLElement) {
  for (let size = LARGEST_PX; size >= SMALLEST_PX; size -= STEP_PX) {
    label.style.fontSize = `${size}px`;
    if (label.scrollWidth <= label.clientWidth && label.offsetHeight <= box.clientHeight) return;
  }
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
