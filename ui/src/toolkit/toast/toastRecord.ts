// A toast as the list holds it, shared by the provider and the item that draws it.
export type ToastKind = "info" | "success" | "error";

export interface ToastRecord {
  id: number;
  message: string;
  kind: ToastKind;
  sticky?: true;
}

export interface ToastOptions {
  sticky?: boolean;
}

export type ShowToast = (message: string, kind?: ToastKind, options?: ToastOptions) => void;
