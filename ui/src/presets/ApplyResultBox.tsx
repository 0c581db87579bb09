// What became of the last apply of a preset, with the way out that fits: save or discard, update the firmware.
import { Check } from "lucide-react";
import { toBehaviorLabel } from "../keymap";
import { useI18n } from "../toolkit/i18n";
import type { PresetApplyResult } from "./applyPreset";

export interface ApplyResultBoxProps {
  result: PresetApplyResult;
  availableLayers: number;
  /** While an apply or its save or discard runs, the retry buttons wait. */
  busy?: boolean;
  onSaveAndRetry?: () => void;
  onDiscardAndRetry?: () => void;
}

const BUTTON =
  "disabled:opacity-50 rounded-md border border-base-300 bg-base-100 px-2 py-1 text-xs font-medium hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary outline-none";

export function ApplyResultBox({
  result,
  availableLayers,
  busy = false,
  onSaveAndRetry,
  onDiscardAndRetry,
}: ApplyResultBoxProps) {
  const { t, lang } = useI18n();
  if (result.ok)
    return (
      <p
        data-testid="preset-result"
        role="status"
        className="flex items-center gap-1.5 rounded-md bg-success/10 px-2 py-1.5 text-xs text-success"
      >
        <Check size={14} aria-hidden />
        <span className="min-w-0 truncate">
          {t("presetApplied")}
          {result.layerName ? ` · ${result.layerName}` : ""}
        </span>
      </p>
    );
  const box = "flex flex-col gap-1.5 rounded-md bg-warning/10 px-2 py-1.5 text-xs";
  if (availableLayers <= 0)
    return (
      <p data-testid="preset-result" role="alert" className={box}>
        {t("presetNoSlot")}
      </p>
    );
  if (result.reason === "unsupported") {
    const skipped = result.skipped ?? [];
    return (
      <div data-testid="preset-result" role="alert" className={box}>
        <p>
          {t("presetUnsupported")}: {skipped.map(toBehaviorLabel).join(lang === "zh" ? "、" : ", ")}
        </p>
        <details>
          <summary className="cursor-pointer text-base-content/70">{t("presetUnsupportedDetails")}</summary>
          <ul className="mt-1 flex flex-wrap gap-1">
            {skipped.map((node) => (
              <li key={node}>
                <code className="rounded bg-base-300/60 px-1">{node}</code>
              </li>
            ))}
          </ul>
          <p className="mt-1 text-base-content/70">{t("presetCheckFirmware")}</p>
        </details>
      </div>
    );
  }
  if (result.reason === "unsaved")
    return (
      <div data-testid="preset-result" role="alert" className={box}>
        <p>{t("presetUnsaved")}</p>
        <div className="flex flex-wrap gap-1.5">
          {(
            [
              ["preset-save-retry", "presetSaveAndRetry", onSaveAndRetry],
              ["preset-discard-retry", "presetDiscardAndRetry", onDiscardAndRetry],
            ] as const
          ).map(
            ([testId, label, onRetry]) =>
              onRetry && (
                <button
                  key={testId}
                  type="button"
                  data-testid={testId}
                  className={BUTTON}
                  disabled={busy}
                  onClick={onRetry}
                >
                  {t(label)}
                </button>
              ),
          )}
        </div>
      </div>
    );
  return (
    <div data-testid="preset-result" role="alert" className={box}>
      <p>{t("presetFailed")}</p>
      {result.message && (
        <p title={result.message} className="truncate text-[11px] text-base-content/60">
          {result.message}
        </p>
      )}
    </div>
  );
}
