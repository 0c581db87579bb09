export {
  ToastProvider,
  useToast,
  type ShowToast,
  type ToastKind,
  type ToastOptions,
  type ToastRecord,
} from "./ToastProvider";
export { TOAST_LIFETIME_MS } from "./ToastItem";
