export { ToastProvider, useToast } from "./ToastProvider";
export type { ShowToast, ToastKind, ToastOptions, ToastRecord } from "./toastRecord";
export { TOAST_LIFETIME_MS } from "./ToastItem";
