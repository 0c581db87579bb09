import type { DOMAttributes, ReactElement, ReactNode } from "react";
import type { FocusableElement } from "react-aria-components";
import { Focusable, Tooltip as AriaTooltip, TooltipTrigger } from "react-aria-components";

export const TOOLTIP_OPEN_DELAY_MS = 400;
export const TOOLTIP_CLOSE_DELAY_MS = 300;

/** `children` is the trigger: one focusable element that can take a ref. */
export function Tooltip({
  children,
  label,
}: {
  children: ReactElement<DOMAttributes<FocusableElement>, string>;
  label: ReactNode;
}) {
  return (
    <TooltipTrigger delay={TOOLTIP_OPEN_DELAY_MS} closeDelay={TOOLTIP_CLOSE_DELAY_MS}>
      <Focusable>{children}</Focusable>
      <AriaTooltip
        offset={6}
        className="pointer-events-none z-50 max-w-[14rem] rounded-lg border border-base-content/10 bg-base-100/85 px-2 py-1 text-[11px] leading-4 text-base-content/65 shadow-[0_8px_24px_rgba(0,0,0,0.14)] backdrop-blur-md"
      >
        {label}
      </AriaTooltip>
    </TooltipTrigger>
  );
}
