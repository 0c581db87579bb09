// Renames a layer within the keypad's byte limit and marks the platforms it is meant for.
import { useEffect, useId, useRef, useState } from "react";
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { utf8ByteLength } from "../utf8";
import { layerNameByteLimit } from "./layerNames";
import { PlatformIcon, type Platform } from "./PlatformIcon";

export interface EditLabelData {
  id: number;
  index: number;
  name: string;
  platforms: Platform[];
}

export interface EditLabelModalProps {
  open: boolean;
  onClose: () => void;
  editLabelData: EditLabelData | undefined;
  maxLayerNameLength: number | undefined;
  handleSaveNewLabel: (id: number, oldName: string, newName: string) => void;
  onLayerIconsChanged: (index: number, platforms: Platform[]) => void;
}

const PLATFORM_ORDER: Platform[] = ["desktop", "mobile"];
const PLATFORM_TEXT: Record<Platform, string> = { desktop: "layerPlatformDesktop", mobile: "layerPlatformMobile" };

export function EditLabelModal({
  open,
  onClose,
  editLabelData,
  maxLayerNameLength,
  handleSaveNewLabel,
  onLayerIconsChanged,
}: EditLabelModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: true });
  const inputRef = useRef<HTMLInputElement>(null);
  const inputId = useId();
  const [text, setText] = useState("");
  const [platforms, setPlatforms] = useState<Platform[]>([]);
  const original = editLabelData?.name ?? "";

  useEffect(() => {
    if (!open) return;
    setText(editLabelData?.name ?? "");
    setPlatforms(editLabelData?.platforms ?? []);
    requestAnimationFrame(() => inputRef.current?.focus());
  }, [open, editLabelData]);

  const limit = layerNameByteLimit(maxLayerNameLength);
  const bytes = utf8ByteLength(text);
  const over = bytes > limit;
  const trimmed = text.trim();
  const canSave = trimmed !== "" && utf8ByteLength(trimmed) <= limit;

  const toggle = (platform: Platform) =>
    setPlatforms((held) => (held.includes(platform) ? held.filter((p) => p !== platform) : [...held, platform]));

  const save = () => {
    if (!canSave || !editLabelData) return;
    if (trimmed !== original) handleSaveNewLabel(editLabelData.id, original, trimmed);
    if (platforms.join(",") !== editLabelData.platforms.join(",")) onLayerIconsChanged(editLabelData.index, platforms);
    onClose();
  };

  const secondary =
    "rounded-lg px-3 py-1.5 text-sm font-medium outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary disabled:opacity-40";
  return (
    <GenericModal ref={ref} onClose={onClose} title={t("newLayerName")} size="sm">
      <div data-testid="edit-label-modal" className="flex flex-col gap-4">
        <div className="flex flex-col gap-1.5">
          <div className="flex items-center gap-3">
            <input
              ref={inputRef}
              id={inputId}
              data-testid="layer-name-input"
              type="text"
              aria-label={t("newLayerName")}
              aria-invalid={over || undefined}
              value={text}
              onChange={(event) => setText(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && !event.nativeEvent.isComposing) {
                  event.preventDefault();
                  save();
                }
              }}
              className={`h-9 min-w-0 flex-1 rounded-lg border bg-base-100 px-3 text-sm outline-none focus:ring-2 ${
                over
                  ? "border-error text-error focus:ring-error/30"
                  : "border-base-300 focus:border-primary focus:ring-primary/25"
              }`}
            />
            <span
              data-testid="layer-name-bytes"
              className={`shrink-0 text-xs tabular-nums ${over ? "text-error" : "text-base-content/55"}`}
            >
              {`${bytes}/${limit} ${t("keyNameBytes")}`}
            </span>
          </div>
          <p className="text-xs text-base-content/60">
            {t(trimmed === "" ? "layerNameEmptyHint" : "layerNameCellsHint")}
          </p>
        </div>
        <div className="flex flex-col gap-2">
          <p className="text-sm">{t("layerPlatformHint")}</p>
          <div className="flex gap-2">
            {PLATFORM_ORDER.map((platform) => {
              const on = platforms.includes(platform);
              return (
                <button
                  key={platform}
                  type="button"
                  aria-pressed={on}
                  data-testid={`layer-platform-${platform}`}
                  onClick={() => toggle(platform)}
                  className={`flex items-center gap-2 rounded-lg border px-3 py-1.5 text-sm outline-none focus-visible:ring-2 focus-visible:ring-primary ${
                    on
                      ? "border-primary bg-primary/10 text-primary"
                      : "border-base-300 text-base-content/75 hover:bg-base-200"
                  }`}
                >
                  <PlatformIcon platform={platform} size={18} lit={on} />
                  {t(PLATFORM_TEXT[platform])}
                </button>
              );
            })}
          </div>
        </div>
        <div className="flex items-center justify-between gap-2 pt-1">
          <button
            type="button"
            data-testid="layer-name-revert"
            disabled={text === original}
            onClick={() => setText(original)}
            className={secondary}
          >
            {t("layerNameRevert")}
          </button>
          <div className="flex gap-2">
            <button type="button" onClick={onClose} className={secondary}>
              {t("cancel")}
            </button>
            <button
              type="button"
              data-testid="layer-name-save"
              disabled={!canSave}
              onClick={save}
              className="rounded-lg bg-primary px-4 py-1.5 text-sm font-medium text-primary-content outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2 focus-visible:ring-offset-base-100 disabled:opacity-40"
            >
              {t("save")}
            </button>
          </div>
        </div>
      </div>
    </GenericModal>
  );
}
