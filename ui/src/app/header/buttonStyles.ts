// The look of the header dialogs' buttons.
const BASE =
  "inline-flex h-9 items-center justify-center gap-1.5 rounded-lg px-4 text-sm font-medium outline-none focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2 focus-visible:ring-offset-base-100 disabled:cursor-not-allowed disabled:opacity-50";

export const SECONDARY_BUTTON = `${BASE} border border-base-300 bg-base-100 text-base-content enabled:hover:bg-base-200`;
export const PRIMARY_BUTTON = `${BASE} bg-primary text-primary-content shadow-sm enabled:hover:brightness-110`;
export const DANGER_BUTTON = `${BASE} bg-error text-error-content shadow-sm enabled:hover:brightness-110`;
export const SMALL_BUTTON =
  "inline-flex h-7 items-center justify-center rounded-md border border-base-300 px-2.5 text-xs outline-none focus-visible:ring-2 focus-visible:ring-primary enabled:hover:bg-base-200 disabled:cursor-not-allowed disabled:opacity-40";
