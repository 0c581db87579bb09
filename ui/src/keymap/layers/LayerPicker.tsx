// The keypad's layers: select one, add, remove, reorder, rename, mark platforms and share.
import { ArrowDown, ArrowUp, ArrowUpDown, Lock, Minus, Pencil, Plus, Share2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, GridList, GridListItem, useDragAndDrop, type Key } from "react-aria-components";
import type { keymap_Layer } from "../../device";
import { useI18n } from "../../toolkit/i18n";
import { MOTION, play, prefersReducedMotion, settled } from "../../toolkit/motion";
import { Tooltip } from "../../toolkit/Tooltip";
import { EditLabelModal, type EditLabelData } from "./EditLabelModal";
import { PlatformIcon, type Platform } from "./PlatformIcon";
import { reorderTarget } from "./reorderTarget";
import { usePointerReorder } from "./usePointerReorder";
import { useRowMotion } from "./useRowMotion";

export interface LayerPickerProps {
  layers: keymap_Layer[];
  selectedLayerIndex: number;
  availableLayers: number;
  canAdd: boolean;
  canRemove: boolean;
  maxLayerNameLength: number | undefined;
  highlightedLayerId?: number;
  /** Counts the highlights given, so that lighting the same layer id again flashes it again. */
  highlightCount?: number;
  layerIconSets: Platform[][];
  onLayerClicked: (index: number) => void;
  onLayerMoved: (from: number, to: number) => void;
  onAddClicked: () => void;
  onRemoveClicked: () => void;
  onLayerNameChanged: (layerId: number, oldName: string, newName: string) => void;
  onLayerIconsChanged: (index: number, platforms: Platform[]) => void;
  onShareClicked: (index: number) => void;
}

const HIGHLIGHT_FLASH_MS = 900;
const PLATFORM_TITLE: Record<Platform, string> = { mobile: "layerPlatformMobile", desktop: "layerPlatformDesktop" };

function HeadButton({
  label,
  testId,
  disabled,
  pressed,
  onPress,
  children,
}: {
  label: string;
  testId: string;
  disabled: boolean;
  pressed?: boolean;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        data-testid={testId}
        aria-label={label}
        aria-pressed={pressed}
        disabled={disabled}
        onClick={onPress}
        className={`flex size-7 items-center justify-center rounded-md outline-none focus-visible:ring-2 focus-visible:ring-primary disabled:opacity-35 ${
          pressed
            ? "bg-primary/12 text-primary"
            : "text-base-content/70 enabled:hover:bg-base-200 enabled:hover:text-base-content"
        }`}
      >
        {children}
      </button>
    </Tooltip>
  );
}

function RowButton({
  label,
  testId,
  disabled,
  onPress,
  children,
}: {
  label: string;
  testId: string;
  disabled?: boolean;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <Button
      aria-label={label}
      data-testid={testId}
      isDisabled={disabled}
      onPress={onPress}
      className="flex size-7 items-center justify-center rounded-md text-base-content/55 outline-none hover:bg-base-content/8 hover:text-base-content focus-visible:ring-2 focus-visible:ring-primary disabled:opacity-30"
    >
      {children}
    </Button>
  );
}

export function LayerPicker(props: LayerPickerProps) {
  const { layers, selectedLayerIndex, availableLayers, canAdd, canRemove, highlightedLayerId, layerIconSets } = props;
  const { t } = useI18n();
  const [sortMode, setSortMode] = useState(false);
  const [editing, setEditing] = useState<EditLabelData | undefined>(undefined);
  const [list, setList] = useState<HTMLDivElement | null>(null);
  const flashed = useRef<string | undefined>(undefined);
  const landing = usePointerReorder({ list, enabled: sortMode, onMoved: props.onLayerMoved });
  useRowMotion(list, landing);

  useEffect(() => {
    if (layers.length <= 1) setSortMode(false);
  }, [layers.length]);

  const highlightCount = props.highlightCount ?? 0;
  useEffect(() => {
    if (highlightedLayerId === undefined) {
      flashed.current = undefined;
      return;
    }
    const flash = `${highlightedLayerId}:${highlightCount}`;
    if (!list || flashed.current === flash) return;
    flashed.current = flash;
    const row = list.querySelector<HTMLElement>(`[data-layer-id="${highlightedLayerId}"]`);
    row?.scrollIntoView({ block: "nearest", behavior: prefersReducedMotion() ? "auto" : "smooth" });
    play(
      row,
      [{ boxShadow: "0 0 0 3px rgb(var(--lv-primary) / 0.55)" }, { boxShadow: "0 0 0 0 rgb(var(--lv-primary) / 0)" }],
      {
        duration: HIGHLIGHT_FLASH_MS,
        fill: "none",
      },
    );
  }, [highlightedLayerId, highlightCount, list]);

  const indexOfKey = (key: Key) => layers.findIndex((l) => String(l.id) === String(key));

  const { dragAndDropHooks } = useDragAndDrop({
    isDisabled: !sortMode,
    getItems: (keys) => [...keys].map((key) => ({ "text/plain": String(key) })),
    getDropOperation: (target) =>
      target.type === "item" && indexOfKey(target.key) === 0 && target.dropPosition !== "after" ? "cancel" : "move",
    onReorder: (event) => {
      const from = indexOfKey([...event.keys][0]);
      const targetIndex = indexOfKey(event.target.key);
      const to = reorderTarget(from, targetIndex, event.target.dropPosition);
      if (from > 0 && to > 0 && from !== to) props.onLayerMoved(from, to);
    },
  });

  const remove = async () => {
    const row = list?.querySelector<HTMLElement>(`[data-layer-id="${layers[selectedLayerIndex]?.id}"]`);
    await settled(
      play(
        row,
        [
          { opacity: 1, transform: "none" },
          { opacity: 0, transform: "translateX(24px)" },
        ],
        { duration: MOTION.fast, fill: "none" },
      ),
    );
    props.onRemoveClicked();
  };

  const selectedId = layers[selectedLayerIndex]?.id;
  return (
    <section
      data-testid="layer-picker"
      className="flex min-h-0 flex-col gap-2"
      // The pointer reorders rows itself; a native drag would carry the row off as a picture.
      onDragStartCapture={(event) => {
        event.preventDefault();
        event.stopPropagation();
      }}
    >
      <div className="flex items-center justify-between gap-2 px-1">
        <h2 className="text-xs font-semibold tracking-wide text-base-content/60 uppercase">
          {t("deviceControlLayers")}
        </h2>
        <div className="flex items-center gap-0.5">
          <HeadButton
            label={t("removeLayer")}
            testId="layer-remove"
            disabled={!canRemove}
            onPress={() => void remove()}
          >
            <Minus size={16} aria-hidden />
          </HeadButton>
          <HeadButton label={t("addLayer")} testId="layer-add" disabled={!canAdd} onPress={props.onAddClicked}>
            <Plus size={16} aria-hidden />
          </HeadButton>
          <HeadButton
            label={t("layerSort")}
            testId="layer-sort"
            disabled={layers.length <= 1}
            pressed={sortMode}
            onPress={() => setSortMode((on) => !on)}
          >
            <ArrowUpDown size={15} aria-hidden />
          </HeadButton>
        </div>
      </div>
      <p data-testid="layer-remaining" className="px-1 text-xs text-base-content/55">
        {`${t("presetRemaining")} ${availableLayers} ${t("presetLayerUnit")}`}
      </p>
      {sortMode && <p className="px-1 text-xs text-primary/90">{t("layerSortHint")}</p>}
      <GridList
        ref={setList}
        aria-label={t("keymapLayerAria")}
        data-testid="layer-list"
        items={layers.map((layer, index) => ({ layer, index }))}
        selectionMode="single"
        selectionBehavior="replace"
        disallowEmptySelection
        selectedKeys={selectedId === undefined ? [] : [String(selectedId)]}
        onSelectionChange={(keys) => {
          if (sortMode || keys === "all") return;
          const key = [...keys][0];
          if (key !== undefined) props.onLayerClicked(indexOfKey(key));
        }}
        dragAndDropHooks={dragAndDropHooks}
        className="flex min-h-0 flex-col gap-1 overflow-y-auto p-0.5 outline-none"
      >
        {({ layer, index }) => {
          const name = layer.name || String(index);
          const icons = layerIconSets[index] ?? [];
          return (
            <GridListItem
              id={String(layer.id)}
              textValue={name}
              data-layer-id={layer.id}
              data-testid="layer-row"
              className={({ isSelected, isFocusVisible, isDragging }) =>
                `group flex h-10 items-center gap-2 rounded-lg px-2.5 text-sm outline-none transition-colors ${
                  sortMode && index > 0 ? "cursor-grab touch-none select-none" : "cursor-default"
                } ${
                  isSelected ? "bg-primary/12 font-semibold text-primary" : "text-base-content hover:bg-base-200"
                } ${isFocusVisible ? "ring-2 ring-primary" : ""} ${isDragging ? "opacity-65" : ""} ${
                  highlightedLayerId === layer.id && !isSelected ? "bg-primary/6" : ""
                }`
              }
            >
              {index === 0 ? (
                <Lock size={14} aria-hidden className="shrink-0 opacity-60" />
              ) : (
                icons.map((platform) => (
                  <PlatformIcon key={platform} platform={platform} title={t(PLATFORM_TITLE[platform])} />
                ))
              )}
              <span data-testid="layer-name" className="min-w-0 flex-1 truncate">
                {name}
              </span>
              {index === 0 && (
                <span className="rounded-md bg-base-300/70 px-1.5 py-0.5 text-[10px] font-medium text-base-content/65">
                  {t("layerSystemBadge")}
                </span>
              )}
              {index > 0 && !sortMode && (
                <span className="flex">
                  <RowButton
                    label={t("renameLayer")}
                    testId="layer-rename"
                    onPress={() => setEditing({ id: layer.id, index, name: layer.name, platforms: icons })}
                  >
                    <Pencil size={14} aria-hidden />
                  </RowButton>
                  <RowButton label={t("shareLayer")} testId="layer-share" onPress={() => props.onShareClicked(index)}>
                    <Share2 size={14} aria-hidden />
                  </RowButton>
                </span>
              )}
              {index > 0 && sortMode && (
                <span className="flex">
                  <RowButton
                    label={t("layerMoveUp")}
                    testId="layer-move-up"
                    disabled={index === 1}
                    onPress={() => props.onLayerMoved(index, index - 1)}
                  >
                    <ArrowUp size={14} aria-hidden />
                  </RowButton>
                  <RowButton
                    label={t("layerMoveDown")}
                    testId="layer-move-down"
                    disabled={index === layers.length - 1}
                    onPress={() => props.onLayerMoved(index, index + 1)}
                  >
                    <ArrowDown size={14} aria-hidden />
                  </RowButton>
                </span>
              )}
            </GridListItem>
          );
        }}
      </GridList>
      <EditLabelModal
        open={editing !== undefined}
        onClose={() => setEditing(undefined)}
        editLabelData={editing}
        maxLayerNameLength={props.maxLayerNameLength}
        handleSaveNewLabel={props.onLayerNameChanged}
        onLayerIconsChanged={props.onLayerIconsChanged}
      />
    </section>
  );
}
