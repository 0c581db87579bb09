export { ToastProvider, useDismissToast, useToast } from "./ToastProvider";
export type { DismissToast, ShowToast, ToastKind, ToastOptions, ToastRecord } from "./toastRecord";
export { TOAST_LIFETIME_MS } from "./ToastItem";
