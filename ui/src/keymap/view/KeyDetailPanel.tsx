// The selected key: where it is, its name and what it does.
import type { ReactNode } from "react";
import { useId } from "react";
import { useI18n } from "../../toolkit/i18n";
import { keyHeaderLabel, layerHeaderLabel } from "./layerLabels";
import { KeyNameInput } from "./KeyNameInput";

export interface KeyDetailPanelProps {
  layerName: string;
  keyNumber: number;
  keyName: string;
  onKeyNameCommit: (name: string) => void;
  children?: ReactNode;
}

export function KeyDetailPanel({ layerName, keyNumber, keyName, onKeyNameCommit, children }: KeyDetailPanelProps) {
  const { t, lang } = useI18n();
  const inputId = useId();
  return (
    <section
      data-testid="key-detail"
      aria-label={`${layerHeaderLabel(lang, layerName || t("harnessNone"))} ${keyHeaderLabel(lang, keyNumber)}`}
      className="flex flex-col gap-4 rounded-2xl border border-base-300 bg-base-100 p-4 shadow-sm"
    >
      <header className="flex flex-wrap items-baseline gap-x-3 gap-y-1">
        <span className="text-sm text-base-content/60">{layerHeaderLabel(lang, layerName || t("harnessNone"))}</span>
        <span data-testid="key-detail-number" className="text-base font-semibold">
          {keyHeaderLabel(lang, keyNumber)}
        </span>
        <span data-testid="key-detail-name" className="truncate text-sm text-base-content/70">
          {keyName || "—"}
        </span>
      </header>
      <div className="flex items-center gap-3">
        <label htmlFor={inputId} className="w-28 shrink-0 text-sm font-medium">
          {t("keyName")}
        </label>
        <KeyNameInput id={inputId} name={keyName} onCommit={onKeyNameCommit} placeholder={t("keyNamePlaceholder")} />
      </div>
      {children}
    </section>
  );
}
