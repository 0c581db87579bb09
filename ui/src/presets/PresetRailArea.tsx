// The preset rail in the editor, with the apply operation wired to this keypad; collapsed, a bar that opens it.
import { PanelRightOpen } from "lucide-react";
import { useCallback, useRef } from "react";
import type { PresetRailHost } from "../keymap";
import { harnessLayerName } from "../monitor";
import { useI18n } from "../toolkit/i18n";
import { applyPreset } from "./applyPreset";
import type { LayerPreset } from "./layerPreset";
import { LayerPresetRail } from "./LayerPresetRail";

export function PresetRailArea(props: PresetRailHost) {
  const { t } = useI18n();
  const { keymap, target, behaviors, run, setIcons, highlight } = props;
  const latest = useRef({ keymap, target, behaviors, run });
  latest.current = { keymap, target, behaviors, run };

  const onApply = useCallback(
    (preset: LayerPreset) =>
      applyPreset(preset, {
        ...latest.current,
        target: latest.current.target ?? undefined,
        run: latest.current.run ?? undefined,
        harnessLayerName,
        setIcons,
        highlight,
      }),
    [setIcons, highlight],
  );

  if (props.collapsed)
    return (
      <button
        type="button"
        data-testid="preset-rail-expand"
        aria-label={t("presetExpandRail")}
        title={t("presetExpandRail")}
        onClick={() => props.onCollapsedChange(false)}
        className="flex items-center gap-2 rounded-lg border border-base-300 bg-base-100 px-3 py-2 text-sm font-medium text-base-content/80 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary"
      >
        <PanelRightOpen size={16} aria-hidden />
        {t("layerPresets")}
      </button>
    );
  return (
    <LayerPresetRail
      availableLayers={keymap.availableLayers ?? 0}
      onApply={onApply}
      onSaveAndRetry={props.onSave}
      onDiscardAndRetry={props.onDiscard}
      onCollapse={() => props.onCollapsedChange(true)}
    />
  );
}
