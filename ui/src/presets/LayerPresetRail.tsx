// The preset rail beside the keymap: import box, platform filter, imported, agent and other presets.
import { ClipboardPaste, Import, Loader2, PanelRightClose, RotateCw } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { readClipboardText } from "../keymap";
import { useI18n, type DictionaryKey } from "../toolkit/i18n";
import type { PresetApplyResult } from "./applyPreset";
import { playHandOff } from "./handOff";
import { readImportedPresets, withImported, writeImportedPresets } from "./importedPresets";
import type { LayerPreset } from "./layerPreset";
import { PresetCard } from "./PresetCard";
import { PresetImportBox } from "./PresetImportBox";
import { groupPresets, passesFilter, type PlatformFilter } from "./presetList";
import { loadOfficialPresetsFromOss } from "./remotePresets";
import { decodeShareCode } from "./shareCode";
import { usePresetList } from "./usePresetList";

export interface LayerPresetRailProps {
  availableLayers: number;
  onApply: (preset: LayerPreset) => Promise<PresetApplyResult>;
  onSaveAndRetry?: () => Promise<boolean>;
  onDiscardAndRetry?: () => Promise<boolean>;
  onCollapse?: () => void;
  loadPresets?: () => Promise<LayerPreset[]>;
  readClipboard?: () => Promise<string>;
}

const FILTERS: Array<[PlatformFilter, DictionaryKey]> = [
  ["all", "presetFilterAll"],
  ["mobile", "presetFilterMobile"],
  ["desktop", "presetFilterDesktop"],
];

const loadRemote = () => loadOfficialPresetsFromOss();
const TOOL_BUTTON =
  "flex items-center gap-1 rounded-md px-2 py-1 text-xs font-medium text-base-content/75 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary";

function GroupTitle({ children, count }: { children: string; count?: number }) {
  return (
    <h3 className="flex items-center gap-1.5 px-1 pt-1 text-xs font-semibold tracking-wide text-base-content/55 uppercase">
      {children}
      {count !== undefined && (
        <span className="rounded-full bg-base-300/70 px-1.5 text-[10px] font-medium">{count}</span>
      )}
    </h3>
  );
}

export function LayerPresetRail({
  availableLayers,
  onApply,
  onSaveAndRetry,
  onDiscardAndRetry,
  onCollapse,
  loadPresets = loadRemote,
  readClipboard = readClipboardText,
}: LayerPresetRailProps) {
  const { t } = useI18n();
  const list = usePresetList(loadPresets);
  const [filter, setFilter] = useState<PlatformFilter>("all");
  const [expanded, setExpanded] = useState<string | undefined>(undefined);
  const [importOpen, setImportOpen] = useState(false);
  const [importText, setImportText] = useState("");
  const [importError, setImportError] = useState<string | undefined>(undefined);
  const [recognized, setRecognized] = useState<{ accepted: number; dropped: number } | undefined>(undefined);
  const [imported, setImported] = useState<LayerPreset[]>(() => readImportedPresets());
  const [applyingId, setApplyingId] = useState<string | undefined>(undefined);
  const applying = useRef(false);
  const [last, setLast] = useState<{ presetId: string; result: PresetApplyResult } | undefined>(undefined);
  const cards = useRef(new Map<string, HTMLDivElement>());

  const changeImported = useCallback((change: (held: LayerPreset[]) => LayerPreset[]) => {
    setImported((held) => {
      const next = change(held);
      writeImportedPresets(next);
      return next;
    });
  }, []);

  const clearImport = () => {
    setImportText("");
    setImportError(undefined);
    setRecognized(undefined);
  };

  const apply = async (preset: LayerPreset) => {
    if (applying.current) return;
    applying.current = true;
    setApplyingId(preset.id);
    setLast(undefined);
    try {
      const result = await onApply(preset);
      setLast({ presetId: preset.id, result });
      if (result.ok) {
        clearImport();
        setImportOpen(false);
        void playHandOff(cards.current.get(preset.id) ?? null, result.layerId, result.layerName || preset.name);
      }
    } catch (error) {
      setLast({
        presetId: preset.id,
        result: { ok: false, reason: "failed", message: error instanceof Error ? error.message : String(error) },
      });
    } finally {
      applying.current = false;
      setApplyingId(undefined);
    }
  };

  // The preset counts as being applied from the click on: a second click while the save or discard
  // runs would apply it twice.
  const retryAfter = (handler: (() => Promise<boolean>) | undefined, preset: LayerPreset) =>
    handler &&
    (async () => {
      if (applying.current) return;
      applying.current = true;
      setApplyingId(preset.id);
      let again = false;
      try {
        again = (await handler()) !== false;
      } catch (error) {
        console.error("The step before applying the preset again failed", error);
      } finally {
        applying.current = false;
        setApplyingId(undefined);
      }
      if (again) await apply(preset);
    });

  const paste = async () => {
    try {
      const text = await readClipboard();
      if (!text.trim()) throw new Error("blank clipboard");
      setImportText(text);
      setImportOpen(true);
      setImportError(undefined);
      setRecognized(undefined);
    } catch (error) {
      console.warn("Clipboard not readable", error);
      setImportOpen(true);
      setImportError("clipboard");
    }
  };

  const runImport = () => {
    const decoded = decodeShareCode(importText);
    if (!decoded.ok) {
      setImportError(decoded.error);
      setRecognized(undefined);
      return;
    }
    setImportError(undefined);
    setRecognized({ accepted: decoded.acceptedKeys, dropped: decoded.droppedKeys });
    changeImported((held) => withImported(held, decoded.preset));
    setExpanded(decoded.preset.id);
    setImportText("");
  };

  const card = (preset: LayerPreset, removable: boolean) => (
    <PresetCard
      key={`${removable ? "imported" : "listed"}-${preset.id}`}
      ref={(element) => {
        if (element) cards.current.set(preset.id, element);
        else cards.current.delete(preset.id);
      }}
      preset={preset}
      open={expanded === preset.id}
      applying={applyingId === preset.id}
      anyApplying={applyingId !== undefined}
      availableLayers={availableLayers}
      result={last?.presetId === preset.id ? last.result : undefined}
      onToggle={() => setExpanded((held) => (held === preset.id ? undefined : preset.id))}
      onAdd={() => void apply(preset)}
      onDelete={
        removable
          ? () => {
              changeImported((held) => held.filter((kept) => kept.id !== preset.id));
              setLast(undefined);
            }
          : undefined
      }
      onSaveAndRetry={retryAfter(onSaveAndRetry, preset)}
      onDiscardAndRetry={retryAfter(onDiscardAndRetry, preset)}
    />
  );

  const shown = list.presets.filter((preset) => passesFilter(preset, filter));
  const shownImported = imported.filter((preset) => passesFilter(preset, filter));
  const { harness, others } = groupPresets(shown);
  const loading = list.state === "loading";

  return (
    <section
      data-testid="preset-rail"
      aria-label={t("layerPresets")}
      className="flex min-h-0 w-full min-w-0 flex-col gap-2.5"
    >
      <header className="flex items-center gap-1.5">
        {onCollapse && (
          <button
            type="button"
            data-testid="preset-rail-collapse"
            aria-label={t("presetCollapseRail")}
            title={t("presetCollapseRail")}
            onClick={onCollapse}
            className="rounded-md p-1 text-base-content/60 outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary"
          >
            <PanelRightClose size={16} aria-hidden />
          </button>
        )}
        <h2 className="text-sm font-semibold">{t("layerPresets")}</h2>
      </header>
      <div className="flex flex-wrap gap-1">
        <button
          type="button"
          data-testid="preset-import-toggle"
          aria-expanded={importOpen}
          onClick={() => setImportOpen((open) => !open)}
          className={`${TOOL_BUTTON} ${importOpen ? "bg-base-200" : ""}`}
        >
          <Import size={13} aria-hidden />
          {t("presetImport")}
        </button>
        <button type="button" data-testid="preset-paste" onClick={() => void paste()} className={TOOL_BUTTON}>
          <ClipboardPaste size={13} aria-hidden />
          {t("presetPasteClipboard")}
        </button>
      </div>
      {importOpen && (
        <PresetImportBox
          text={importText}
          error={importError}
          recognized={recognized}
          onTextChange={setImportText}
          onImport={runImport}
          onClear={clearImport}
        />
      )}
      <div role="group" aria-label={t("layerPresets")} className="flex gap-1 rounded-lg bg-base-200/70 p-0.5">
        {FILTERS.map(([value, label]) => (
          <button
            key={value}
            type="button"
            data-testid={`preset-filter-${value}`}
            aria-pressed={filter === value}
            onClick={() => setFilter(value)}
            className={`flex-auto rounded-md px-1.5 py-1 text-xs whitespace-nowrap font-medium outline-none focus-visible:ring-2 focus-visible:ring-primary ${
              filter === value
                ? "bg-base-100 text-base-content shadow-sm"
                : "text-base-content/60 hover:text-base-content"
            }`}
          >
            {t(label)}
          </button>
        ))}
      </div>
      {availableLayers <= 0 && (
        <p data-testid="preset-no-slot" className="rounded-md bg-warning/10 px-2 py-1.5 text-xs">
          {t("presetNoSlotHint")}
        </p>
      )}
      {/* The list reaches into the rail's right margin, where its scroll bar stands clear of the cards. */}
      <div data-testid="preset-list" className="-mr-3 flex min-h-0 flex-col gap-2 overflow-y-auto pr-3 pb-2">
        {shownImported.length > 0 && (
          <>
            <GroupTitle>{t("presetPendingTitle")}</GroupTitle>
            {shownImported.map((preset) => card(preset, true))}
          </>
        )}
        {loading && (
          <p data-testid="preset-loading" className="flex items-center gap-1.5 px-1 text-xs text-base-content/60">
            <Loader2 size={13} className="animate-spin" aria-hidden />
            {t("presetLoading")}
          </p>
        )}
        {harness.length > 0 && (
          <>
            <GroupTitle count={harness.length}>{t("presetGroupHarness")}</GroupTitle>
            {harness.map((preset) => card(preset, false))}
          </>
        )}
        {harness.length > 0 && others.length > 0 && <GroupTitle>{t("presetGroupOthers")}</GroupTitle>}
        {others.map((preset) => card(preset, false))}
        {!loading && shown.length === 0 && shownImported.length === 0 && (
          <p data-testid="preset-no-results" className="px-1 text-xs text-base-content/60">
            {t("presetNoResults")}
          </p>
        )}
        {list.state === "fallback" && (
          <p data-testid="preset-offline" className="flex items-center gap-2 px-1 text-xs text-base-content/60">
            <span className="min-w-0 flex-1">{t("presetOffline")}</span>
            <button type="button" data-testid="preset-retry-load" onClick={list.retry} className={TOOL_BUTTON}>
              <RotateCw size={12} aria-hidden />
              {t("presetRetryLoad")}
            </button>
          </p>
        )}
      </div>
    </section>
  );
}
