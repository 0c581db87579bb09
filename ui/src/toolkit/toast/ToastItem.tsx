import { useCallback, useEffect, useRef } from "react";
import { CircleAlert, CircleCheck, Info, X } from "lucide-react";
import { MOTION, play, settled } from "../motion";
import type { ToastKind, ToastRecord } from "./toastRecord";

export const TOAST_LIFETIME_MS: Record<ToastKind, number> = { error: 5000, success: 3000, info: 3000 };

const KIND_LOOK = {
  error: { Icon: CircleAlert, colour: "text-error", role: "alert" },
  success: { Icon: CircleCheck, colour: "text-success", role: "status" },
  info: { Icon: Info, colour: "text-primary", role: "status" },
} as const;

const ENTER: Keyframe[] = [
  { opacity: 0, transform: "translateY(10px) scale(0.98)" },
  { opacity: 1, transform: "none" },
];
const EXIT: Keyframe[] = [
  { opacity: 1, transform: "none" },
  { opacity: 0, transform: "translateY(6px) scale(0.98)" },
];

export function ToastItem({ toast, onRemove }: { toast: ToastRecord; onRemove: (id: number) => void }) {
  const box = useRef<HTMLDivElement>(null);
  const closing = useRef(false);
  const look = KIND_LOOK[toast.kind] ?? KIND_LOOK.info;

  const close = useCallback(async () => {
    if (closing.current) return;
    closing.current = true;
    const exit = play(box.current, EXIT, { duration: MOTION.fast, easing: MOTION.easeIn }, [
      { opacity: 1 },
      { opacity: 0 },
    ]);
    await settled(exit);
    onRemove(toast.id);
  }, [onRemove, toast.id]);

  useEffect(() => {
    play(box.current, ENTER, { duration: MOTION.base, easing: MOTION.easeOut }, [{ opacity: 0 }, { opacity: 1 }]);
  }, []);

  useEffect(() => {
    if (toast.dismissed) void close();
  }, [toast.dismissed, close]);

  useEffect(() => {
    if (toast.sticky) return;
    const timer = setTimeout(() => void close(), TOAST_LIFETIME_MS[toast.kind] ?? TOAST_LIFETIME_MS.info);
    return () => clearTimeout(timer);
  }, [toast.sticky, toast.kind, close]);

  return (
    <div
      ref={box}
      role={look.role}
      data-toast-kind={toast.kind}
      className="flex w-full max-w-[24rem] items-start gap-2 rounded-xl border border-base-300/70 bg-base-100/90 px-3 py-2 text-sm text-base-content shadow-lg backdrop-blur-sm"
    >
      <look.Icon aria-hidden="true" className={`mt-0.5 size-4 shrink-0 ${look.colour}`} />
      <span className="min-w-0 flex-1 break-words">{toast.message}</span>
      <button
        type="button"
        aria-label="关闭"
        onClick={() => void close()}
        className="pointer-events-auto -mr-1 shrink-0 rounded-md p-0.5 text-base-content/60 hover:bg-base-200 hover:text-base-content"
      >
        <X aria-hidden="true" className="size-4" />
      </button>
    </div>
  );
}
