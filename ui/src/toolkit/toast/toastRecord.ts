// A toast as the list holds it, shared by the provider and the item that draws it.
export type ToastKind = "info" | "success" | "error";

export interface ToastRecord {
  id: number;
  message: string;
  kind: ToastKind;
  sticky?: true;
  /** Set when what the toast said no longer holds: it leaves as if its time had run out. */
  dismissed?: true;
}

export interface ToastOptions {
  sticky?: boolean;
}

/** Shows a toast and answers its id (nothing outside a provider). */
export type ShowToast = (message: string, kind?: ToastKind, options?: ToastOptions) => number | undefined;
export type DismissToast = (id: number) => void;
