// The knob's sensitivity for the selected layer: 1 to 10, higher needs more rotation per step.
import { useId } from "react";
import { useI18n } from "../../toolkit/i18n";

export interface SensitivityControlProps {
  value: number;
  onMove: (value: number) => void;
  failed: boolean;
}

export function SensitivityControl({ value, onMove, failed }: SensitivityControlProps) {
  const { t } = useI18n();
  const id = useId();
  return (
    <div data-testid="knob-sensitivity" className="flex flex-col gap-1.5 border-t border-base-300 pt-3">
      <div className="flex items-center gap-3">
        <label htmlFor={id} className="w-28 shrink-0 text-sm font-medium">
          {t("knobSensitivity")}
        </label>
        <input
          id={id}
          data-testid="knob-sensitivity-slider"
          type="range"
          min={1}
          max={10}
          step={1}
          value={value}
          aria-valuetext={String(value)}
          onChange={(event) => onMove(Number(event.target.value))}
          className="h-1.5 min-w-0 flex-1 cursor-pointer accent-[rgb(var(--lv-primary))]"
        />
        <span data-testid="knob-sensitivity-value" className="w-6 text-right text-sm font-semibold tabular-nums">
          {value}
        </span>
      </div>
      <p className="text-xs text-base-content/60">{t("knobSensitivityHint")}</p>
      {failed && (
        <p role="status" data-testid="knob-sensitivity-failed" className="text-xs text-error">
          {t("knobSensitivityWriteFailed")}
        </p>
      )}
    </div>
  );
}
