// One key of the drawing: a rounded square, or a circle for a knob's push button.
import type { ReactNode } from "react";

export interface KeyProps {
  selected: boolean;
  width: number;
  height: number;
  oneU: number;
  knob: boolean;
  position?: number;
  label: string;
  onClick: () => void;
  children?: ReactNode;
}

export function Key({ selected, width, height, knob, position, label, onClick, children }: KeyProps) {
  // A circle's name keeps to the square inside it.
  const shape = knob ? "rounded-full p-[15%]" : "rounded-[10px] p-1";
  const tone = selected
    ? "border-primary bg-primary text-primary-content shadow-[0_6px_18px_rgb(var(--lv-primary)/0.35)]"
    : "border-base-content/12 bg-base-100 text-base-content shadow-[0_1px_0_rgb(0_0_0/0.06),0_2px_6px_rgb(0_0_0/0.06)] enabled:hover:shadow-[0_6px_16px_rgb(0_0_0/0.14)] dark:bg-base-200";
  return (
    <button
      type="button"
      data-testid="key"
      data-position={position}
      data-selected={selected || undefined}
      aria-label={label}
      aria-pressed={position === undefined ? undefined : selected}
      disabled={position === undefined}
      onClick={onClick}
      style={{ width, height }}
      className={`flex items-center justify-center overflow-hidden border text-center transition-[transform,box-shadow] duration-150 ease-out outline-none enabled:hover:scale-[1.04] disabled:opacity-45 focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2 focus-visible:ring-offset-base-100 ${shape} ${tone}`}
    >
      {children}
    </button>
  );
}
