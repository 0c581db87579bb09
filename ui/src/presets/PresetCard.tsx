// One preset in the rail: name, platform, key count and tags; opened, its preview and the add button.
import { AlertTriangle, Loader2, Plus, Trash2 } from "lucide-react";
import { forwardRef, useState } from "react";
import { PlatformIcon } from "../keymap";
import { useI18n } from "../toolkit/i18n";
import { ApplyResultBox } from "./ApplyResultBox";
import type { PresetApplyResult } from "./applyPreset";
import { formatKeyCount, shownKeys } from "./describeBinding";
import type { LayerPreset } from "./layerPreset";
import { PresetPreview } from "./PresetPreview";
import { riskyBehaviors } from "./riskyBehaviors";

export interface PresetCardProps {
  preset: LayerPreset;
  open: boolean;
  applying: boolean;
  anyApplying: boolean;
  availableLayers: number;
  result?: PresetApplyResult;
  onToggle: () => void;
  onAdd: () => void;
  onDelete?: () => void;
  onSaveAndRetry?: () => void;
  onDiscardAndRetry?: () => void;
}

const PLATFORM_TAGS = ["mobile", "desktop"];
const QUIET_BUTTON =
  "flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-base-content/70 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary";

function PreviewDots() {
  return (
    <span aria-hidden className="grid grid-cols-4 gap-0.5">
      {[0, 1, 2, 3, 4].map((dot) => (
        <span key={dot} className="size-1 rounded-full bg-current" />
      ))}
    </span>
  );
}

export const PresetCard = forwardRef<HTMLDivElement, PresetCardProps>(function PresetCard(props, ref) {
  const { preset, open, applying, anyApplying, availableLayers, result } = props;
  const { t, lang } = useI18n();
  const [confirming, setConfirming] = useState(false);
  const risky = riskyBehaviors(preset);
  const tags = (preset.tags ?? []).filter((tag) => !PLATFORM_TAGS.includes(tag));
  const add = () => {
    if (risky.length > 0 && !confirming) return setConfirming(true);
    setConfirming(false);
    props.onAdd();
  };

  return (
    <div
      ref={ref}
      data-testid="preset-card"
      data-preset-id={preset.id}
      className={`min-w-0 rounded-xl border bg-base-100 transition-colors ${open ? "border-primary/40 shadow-sm" : "border-base-300 hover:border-base-content/25"}`}
    >
      <div className="flex items-start gap-2 p-2.5">
        <button
          type="button"
          data-testid="preset-card-head"
          aria-expanded={open}
          onClick={props.onToggle}
          className="flex min-w-0 flex-1 flex-col items-start gap-0.5 rounded-md text-left outline-none focus-visible:ring-2 focus-visible:ring-primary"
        >
          <span className="flex w-full min-w-0 items-center gap-1.5">
            {preset.platform && <PlatformIcon platform={preset.platform} size={14} />}
            <span data-testid="preset-name" className="min-w-0 truncate text-sm font-semibold">
              {preset.name}
            </span>
            {preset.source === "shared" && (
              <span className="shrink-0 rounded bg-info/15 px-1.5 text-[10px] font-medium text-info">
                {t("presetSharedBadge")}
              </span>
            )}
            {risky.length > 0 && (
              <AlertTriangle size={13} className="shrink-0 text-warning" aria-label={t("presetRiskyWarning")} />
            )}
          </span>
          <span className="w-full truncate text-xs text-base-content/60">
            {formatKeyCount(shownKeys(preset.keys).length, lang)}
            {lang === "zh" ? "" : " "}
            {t("presetKeyUnit")}
            {tags.map((tag) => ` · ${tag}`).join("")}
          </span>
        </button>
        <button
          type="button"
          data-testid="preset-preview-toggle"
          aria-label={open ? t("presetCollapse") : t("presetPreview")}
          title={open ? t("presetCollapse") : t("presetPreview")}
          onClick={props.onToggle}
          className="mt-0.5 rounded-md p-1.5 text-base-content/50 outline-none hover:bg-base-200 hover:text-base-content focus-visible:ring-2 focus-visible:ring-primary"
        >
          <PreviewDots />
        </button>
      </div>
      {open && (
        <div className="flex flex-col gap-2 border-t border-base-300 p-2.5">
          <PresetPreview keys={preset.keys} lang={lang} label={preset.name} />
          {risky.length > 0 && (
            <div
              data-testid="preset-risky"
              role="alert"
              className="flex flex-col gap-1.5 rounded-md border border-warning/40 bg-warning/10 px-2 py-1.5 text-xs"
            >
              <p className="flex gap-1.5">
                <AlertTriangle size={14} className="mt-px shrink-0 text-warning" aria-hidden />
                <span>
                  {t("presetRiskyWarning")}{" "}
                  {risky.map((node) => (
                    <code key={node} className="mr-1 rounded bg-base-300/60 px-1">
                      {node}
                    </code>
                  ))}
                </span>
              </p>
              {confirming && (
                <div className="flex flex-wrap gap-1.5">
                  <button
                    type="button"
                    data-testid="preset-risky-confirm"
                    onClick={add}
                    className={`${QUIET_BUTTON} border border-warning/50 text-base-content`}
                  >
                    {t("presetRiskyConfirm")}
                  </button>
                  <button
                    type="button"
                    data-testid="preset-risky-cancel"
                    onClick={() => setConfirming(false)}
                    className={QUIET_BUTTON}
                  >
                    {t("presetRiskyCancel")}
                  </button>
                </div>
              )}
            </div>
          )}
          <div className="flex flex-wrap items-center gap-1.5">
            <button
              type="button"
              data-testid="preset-add"
              disabled={anyApplying || confirming}
              onClick={add}
              className="flex items-center gap-1 rounded-md bg-primary px-2.5 py-1 text-xs font-medium text-primary-content outline-none hover:bg-primary/90 focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-1 disabled:opacity-50"
            >
              {applying ? <Loader2 size={13} className="animate-spin" aria-hidden /> : <Plus size={13} aria-hidden />}
              {t("presetAddToLeft")}
            </button>
            {props.onDelete && (
              <button type="button" data-testid="preset-delete" onClick={props.onDelete} className={QUIET_BUTTON}>
                <Trash2 size={13} aria-hidden />
                {t("presetDelete")}
              </button>
            )}
            <button
              type="button"
              data-testid="preset-collapse"
              onClick={props.onToggle}
              className={`${QUIET_BUTTON} ml-auto`}
            >
              {t("presetCollapse")}
            </button>
          </div>
          {result && (
            <ApplyResultBox
              result={result}
              availableLayers={availableLayers}
              busy={anyApplying}
              onSaveAndRetry={props.onSaveAndRetry}
              onDiscardAndRetry={props.onDiscardAndRetry}
            />
          )}
        </div>
      )}
    </div>
  );
});
