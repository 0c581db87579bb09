// A preset drawn on the keypad's face: four keys on top, the main key below; the layer-switch keys are left out.
import type { LanguageCode } from "../toolkit/i18n";
import { toBehaviorLabel } from "../keymap";
import { describePresetBinding, shownKeys } from "./describeBinding";
import type { PresetKey } from "./layerPreset";

export const TOP_KEYS = [1, 3, 5, 6];
export const BOTTOM_KEYS = [0, 2, 4];
const DRAWN_BOTTOM_KEYS = [0];

export interface PresetPreviewProps {
  keys: readonly PresetKey[];
  lang: LanguageCode;
  label: string;
}

export function cellText(key: PresetKey, lang: LanguageCode): string {
  return key.label?.trim() || describePresetBinding(key, lang);
}

/** The text, and for a written key what it does: its behaviour and its first parameter. */
export function cellTitle(key: PresetKey, lang: LanguageCode): string {
  const text = cellText(key, lang);
  if (key.previewOnly) return text;
  return `${text}（${toBehaviorLabel(key.behavior)}${key.param1 ? ` ${key.param1}` : ""}）`;
}

function Cell({ keyAt, lang }: { keyAt: PresetKey | undefined; lang: LanguageCode }) {
  if (!keyAt) return <div data-testid="preset-cell-empty" className="h-10 rounded-md bg-base-300/50" />;
  return (
    <div
      data-testid="preset-cell"
      title={cellTitle(keyAt, lang)}
      className="flex h-10 min-w-0 items-center justify-center rounded-md border border-base-300 bg-base-100 px-1 text-center leading-tight"
    >
      <span className="w-full truncate text-xs font-medium">{cellText(keyAt, lang)}</span>
    </div>
  );
}

export function PresetPreview({ keys, lang, label }: PresetPreviewProps) {
  const at = (position: number) => keys.find((key) => key.keyPosition === position);
  const announced = shownKeys(keys)
    .map((key) => `${key.keyPosition + 1}: ${cellText(key, lang)}`)
    .join(", ");
  return (
    <div
      role="img"
      aria-label={`${label}: ${announced}`}
      data-testid="preset-preview"
      className="flex flex-col gap-1.5 rounded-lg bg-base-200/70 p-2"
    >
      <div className="grid grid-cols-4 gap-1.5">
        {TOP_KEYS.map((position) => (
          <Cell key={position} keyAt={at(position)} lang={lang} />
        ))}
      </div>
      <div className="grid grid-cols-4 gap-1.5">
        {DRAWN_BOTTOM_KEYS.map((position) => (
          <Cell key={position} keyAt={at(position)} lang={lang} />
        ))}
      </div>
    </div>
  );
}
