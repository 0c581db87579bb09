import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import { ToastItem } from "./ToastItem";
import type { DismissToast, ShowToast, ToastRecord } from "./toastRecord";

const ToastContext = createContext<ShowToast>(() => undefined);
const DismissContext = createContext<DismissToast>(() => undefined);

export function ToastProvider({ children }: { children?: ReactNode }) {
  const [toasts, setToasts] = useState<ToastRecord[]>([]);
  const nextId = useRef(1);

  const showToast = useCallback<ShowToast>((message, kind = "info", options) => {
    const record: ToastRecord = { id: nextId.current++, message, kind };
    if (options?.sticky === true) record.sticky = true;
    setToasts((list) => [...list, record]);
    return record.id;
  }, []);

  const dismiss = useCallback<DismissToast>((id) => {
    setToasts((list) => list.map((toast) => (toast.id === id ? { ...toast, dismissed: true } : toast)));
  }, []);

  const remove = useCallback((id: number) => {
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const stack = useMemo(
    () => (
      <div
        aria-live="polite"
        className="pointer-events-none fixed inset-x-0 top-14 z-50 flex flex-col items-center gap-2 px-4"
        data-testid="toast-stack"
      >
        {toasts.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onRemove={remove} />
        ))}
      </div>
    ),
    [toasts, remove],
  );

  return (
    <ToastContext.Provider value={showToast}>
      <DismissContext.Provider value={dismiss}>
        {children}
        {stack}
      </DismissContext.Provider>
    </ToastContext.Provider>
  );
}

export function useToast(): ShowToast {
  return useContext(ToastContext);
}

/** Takes back a toast shown earlier, for a state that ended before the toast did. */
export function useDismissToast(): DismissToast {
  return useContext(DismissContext);
}
