// The macro manager: every macro slot of the keypad with create, edit and delete, and the editor.
import { useState } from "react";
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import type { MacroListState, UiMacro } from "./macroSteps";
import { MacroEditor } from "./MacroEditor";

export interface MacroManagerModalProps {
  state?: MacroListState;
  onClose: () => void;
  onSave: (macro: UiMacro) => Promise<boolean>;
  onDelete: (id: number) => Promise<boolean>;
  onChanged?: () => void;
  loadError?: string;
  onRetry?: () => void;
}

export const macroFallbackName = (id: number, chinese: boolean) => `${chinese ? "宏 " : "Macro "}${id + 1}`;

export function MacroManagerModal({
  state,
  onClose,
  onSave,
  onDelete,
  onChanged,
  loadError,
  onRetry,
}: MacroManagerModalProps) {
  const { t, lang } = useI18n();
  const chinese = lang === "zh";
  const ref = useModalRef({ open: true, closeOnOutside: false });
  const [editing, setEditing] = useState<UiMacro | null>(null);
  const [asking, setAsking] = useState<number | null>(null);
  const [deleting, setDeleting] = useState(false);

  const confirmDelete = async (id: number) => {
    setDeleting(true);
    const ok = await onDelete(id);
    setDeleting(false);
    if (ok) {
      setAsking(null);
      onChanged?.();
    }
  };

  const body = () => {
    if (!state) {
      if (loadError && onRetry)
        return (
          <div className="flex flex-col items-center gap-3 py-6 text-sm">
            <p className="text-error">{t("macroLoadFailed")}</p>
            <button
              type="button"
              onClick={onRetry}
              className="h-9 rounded-lg border border-base-300 px-4 hover:bg-base-200"
            >
              {t("retry")}
            </button>
          </div>
        );
      return <p className="py-6 text-center text-sm text-base-content/60">{t("macroLoading")}</p>;
    }
    if (editing)
      return (
        // Escape from any control inside leaves the macro being edited, not the whole dialog.
        // eslint-disable-next-line jsx-a11y/no-static-element-interactions
        <div
          onKeyDown={(event) => {
            if (event.key !== "Escape" || event.defaultPrevented) return;
            event.preventDefault();
            event.stopPropagation();
            setEditing(null);
          }}
        >
          <MacroEditor
            macro={editing}
            maxSteps={state.maxSteps}
            maxNameLength={state.maxNameLength}
            maxTextLength={state.maxTextLength}
            onCancel={() => setEditing(null)}
            onSave={async (macro) => {
              const ok = await onSave(macro);
              if (ok) {
                setEditing(null);
                onChanged?.();
              }
              return ok;
            }}
          />
        </div>
      );
    const slots = Array.from(
      { length: state.maxMacros },
      (_, id) => state.macros.find((m) => m.id === id) ?? { id, name: "", steps: [] },
    );
    const button = "h-8 rounded-lg border border-base-300 px-3 text-xs enabled:hover:bg-base-200 disabled:opacity-50";
    return (
      <ul className="flex flex-col divide-y divide-base-300" data-testid="macro-list">
        {slots.map((macro) => (
          <li key={macro.id} data-testid="macro-slot" data-id={macro.id} className="flex flex-col gap-2 py-2.5">
            <div className="flex items-center gap-3">
              <span className="w-12 shrink-0 text-xs font-medium text-base-content/60">
                {chinese ? `宏 ${macro.id + 1}` : `#${macro.id + 1}`}
              </span>
              {macro.steps.length === 0 ? (
                <span className="flex-1 text-sm text-base-content/50">{t("macroEmpty")}</span>
              ) : (
                <span className="flex min-w-0 flex-1 items-baseline gap-2">
                  <span className="truncate text-sm font-medium">
                    {macro.name || macroFallbackName(macro.id, chinese)}
                  </span>
                  <span className="shrink-0 text-xs text-base-content/60">
                    {macro.steps.length} {t("macroStepCount")}
                  </span>
                </span>
              )}
              {macro.steps.length === 0 ? (
                <button
                  type="button"
                  className={button}
                  onClick={() => setEditing({ id: macro.id, name: macroFallbackName(macro.id, chinese), steps: [] })}
                >
                  {t("create")}
                </button>
              ) : (
                <>
                  <button type="button" className={button} onClick={() => setEditing(macro)}>
                    {t("edit")}
                  </button>
                  <button type="button" className={`${button} hover:text-error`} onClick={() => setAsking(macro.id)}>
                    {t("delete")}
                  </button>
                </>
              )}
            </div>
            {asking === macro.id && (
              <div
                role="alertdialog"
                aria-label={t("macroDeleteConfirm")}
                className="flex flex-col gap-2 rounded-lg bg-base-200 p-3"
              >
                <p className="text-sm font-medium">{t("macroDeleteConfirm")}</p>
                <p className="text-xs text-base-content/70">{t("macroDeleteBindingNote")}</p>
                <div className="flex justify-end gap-2">
                  <button type="button" className={button} onClick={() => setAsking(null)}>
                    {t("cancel")}
                  </button>
                  <button
                    type="button"
                    data-testid="macro-delete-confirm"
                    disabled={deleting}
                    onClick={() => void confirmDelete(macro.id)}
                    className="h-8 rounded-lg bg-error px-3 text-xs text-error-content disabled:opacity-50"
                  >
                    {t("delete")}
                  </button>
                </div>
              </div>
            )}
          </li>
        ))}
      </ul>
    );
  };

  return (
    <GenericModal ref={ref} size="lg" title={t("macroManager")} onClose={onClose}>
      <div data-testid="macro-manager">{body()}</div>
    </GenericModal>
  );
}
