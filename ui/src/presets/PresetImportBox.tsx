// Pasting a share code: a text area, import and clear, and what was recognised or why not.
import { useI18n } from "../toolkit/i18n";

export interface PresetImportBoxProps {
  text: string;
  error?: string;
  recognized?: { accepted: number; dropped: number };
  onTextChange: (text: string) => void;
  onImport: () => void;
  onClear: () => void;
}

const BUTTON =
  "rounded-md px-2.5 py-1 text-xs font-medium outline-none focus-visible:ring-2 focus-visible:ring-primary disabled:opacity-50";

export function PresetImportBox({ text, error, recognized, onTextChange, onImport, onClear }: PresetImportBoxProps) {
  const { t, lang } = useI18n();
  const zh = lang === "zh";
  return (
    <div
      data-testid="preset-import-box"
      className="flex flex-col gap-1.5 rounded-xl border border-base-300 bg-base-100 p-2.5"
    >
      <textarea
        data-testid="preset-import-text"
        rows={3}
        value={text}
        aria-label={t("presetImportPlaceholder")}
        placeholder={t("presetImportPlaceholder")}
        onChange={(event) => onTextChange(event.target.value)}
        className="w-full resize-none rounded-md border border-base-300 bg-base-100 px-2 py-1.5 font-mono text-xs text-base-content outline-none placeholder:text-base-content/40 focus:border-primary"
      />
      <div className="flex items-center gap-1.5">
        <button
          type="button"
          data-testid="preset-import-action"
          disabled={text.trim() === ""}
          onClick={onImport}
          className={`${BUTTON} bg-primary text-primary-content`}
        >
          {t("presetImportAction")}
        </button>
        <button
          type="button"
          data-testid="preset-import-clear"
          onClick={onClear}
          className={`${BUTTON} text-base-content/70 hover:bg-base-200`}
        >
          {t("presetClear")}
        </button>
      </div>
      {recognized && (
        <p
          data-testid="preset-import-recognized"
          role="status"
          title={`${zh ? "已成功识别" : "Recognized"} ${recognized.accepted}${recognized.dropped > 0 ? ` / -${recognized.dropped}` : ""}`}
          className="text-xs text-success"
        >
          {zh ? "已成功识别" : "Recognized"}
          {recognized.dropped > 0 &&
            (zh ? `（跳过 ${recognized.dropped} 个无效键位）` : ` (skipped ${recognized.dropped})`)}
        </p>
      )}
      {error && (
        <p data-testid="preset-import-error" role="alert" className="text-xs text-error">
          {error === "clipboard" ? t("presetPasteFailed") : t("presetImportInvalid")}
        </p>
      )}
    </div>
  );
}
