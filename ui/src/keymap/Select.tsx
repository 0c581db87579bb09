// A native drop-down drawn by the page in both themes (the platform's own control ignores them).
import type { SelectHTMLAttributes } from "react";
import { ChevronDown } from "lucide-react";

export function Select({ className = "", children, ...props }: SelectHTMLAttributes<HTMLSelectElement>) {
  const height = /(^|\s)h-\d/.test(className) ? "" : "h-9";
  return (
    <span className="relative inline-flex">
      <select
        {...props}
        className={`${height} w-full appearance-none rounded-lg border bg-base-100 pr-8 pl-2 text-sm text-base-content outline-none focus:border-primary ${className}`}
      >
        {children}
      </select>
      <ChevronDown
        aria-hidden="true"
        className="pointer-events-none absolute top-1/2 right-2 size-4 -translate-y-1/2 text-base-content/60"
      />
    </span>
  );
}
