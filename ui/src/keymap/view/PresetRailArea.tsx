// The preset rail in the editor, with the apply operation wired to this keypad; collapsed, a bar that opens it.
import { PanelRightOpen } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import type { behaviors_GetBehaviorDetailsResponse, keymap_Keymap } from "../../device";
import { harnessLayerName } from "../../monitor";
import { applyPreset, LayerPresetRail, type LayerPreset } from "../../presets";
import { useI18n } from "../../toolkit/i18n";
import type { KeymapEditTarget } from "../edits";
import type { Platform } from "../layers/PlatformIcon";
import type { RunEdit } from "../undoRedo";

const HIGHLIGHT_MS = 2600;

/** The layer id lit after an apply; it goes dark after 2600 ms unless another one was lit meanwhile. */
export function useLayerHighlight() {
  const [lit, setLit] = useState<{ layerId: number | undefined; count: number }>({ layerId: undefined, count: 0 });
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const highlight = useCallback((id: number) => {
    clearTimeout(timer.current);
    // A new count flashes the row again when an apply gives back a layer id that is still lit.
    setLit((held) => ({ layerId: id, count: held.count + 1 }));
    timer.current = setTimeout(() => setLit((held) => ({ ...held, layerId: undefined })), HIGHLIGHT_MS);
  }, []);
  return { layerId: lit.layerId, count: lit.count, highlight };
}

export interface PresetRailAreaProps {
  keymap: keymap_Keymap;
  target: KeymapEditTarget | null;
  behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>;
  run: RunEdit | null;
  setIcons: (layerId: number, platforms: Platform[]) => void;
  highlight: (layerId: number) => void;
  collapsed: boolean;
  onCollapsedChange: (collapsed: boolean) => void;
  onSave: () => Promise<boolean>;
  onDiscard: () => Promise<boolean>;
}

export function PresetRailArea(props: PresetRailAreaProps) {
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
