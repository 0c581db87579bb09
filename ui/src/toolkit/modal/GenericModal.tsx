import { useId, type ReactNode, type Ref } from "react";
import { createPortal } from "react-dom";
import { useI18n } from "../i18n";
import { closeAnimated } from "./useModalRef";

export const SIZE_CLASS = {
  sm: "w-[min(480px,92vw)]",
  md: "w-[min(640px,92vw)]",
  lg: "w-[min(820px,92vw)]",
} as const;

export type ModalSize = keyof typeof SIZE_CLASS;

export interface GenericModalProps {
  ref?: Ref<HTMLDialogElement>;
  onClose?: () => void;
  className?: string;
  title?: ReactNode;
  description?: ReactNode;
  size?: ModalSize;
  children?: ReactNode;
}

export function GenericModal({
  ref,
  onClose,
  className,
  title,
  description,
  size = "md",
  children,
}: GenericModalProps) {
  const { t } = useI18n();
  const titleId = useId();
  const descriptionId = useId();
  const hasTitle = title !== undefined && title !== null && title !== "";
  const hasDescription = description !== undefined && description !== null && description !== "";

  // A child of the body, so that the page behind it can be blurred without blurring the dialog (blurBeneath.ts).
  return createPortal(
    <dialog
      ref={ref}
      onClose={() => onClose?.()}
      aria-labelledby={hasTitle ? titleId : undefined}
      aria-describedby={hasDescription ? descriptionId : undefined}
      className={[
        "m-auto max-h-[90vh] overflow-auto rounded-2xl border-0 bg-base-100 p-0 text-base-content",
        "backdrop:bg-black/50",
        SIZE_CLASS[size] ?? SIZE_CLASS.md,
        className ?? "",
      ].join(" ")}
    >
      {hasTitle && (
        <div className="flex items-center justify-between gap-3 border-b border-base-300 px-6 py-4">
          <h2 id={titleId} className="text-base font-semibold">
            {title}
          </h2>
          {onClose && (
            <button
              type="button"
              aria-label={t("commonClose")}
              onClick={(event) => {
                const dialog = event.currentTarget.closest("dialog");
                if (dialog) void closeAnimated(dialog);
              }}
              className="flex size-7 shrink-0 items-center justify-center rounded-md text-base-content/70 hover:bg-base-200"
            >
              ✕
            </button>
          )}
        </div>
      )}
      <div className="p-6">
        {hasDescription && (
          <p id={descriptionId} className="mb-4 text-sm text-base-content/70">
            {description}
          </p>
        )}
        {children}
      </div>
    </dialog>,
    document.body,
  );
}
