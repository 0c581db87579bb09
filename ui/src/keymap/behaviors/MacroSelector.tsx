// Picks the macro a key runs, and opens the macro manager.
import { useI18n } from "../../toolkit/i18n";
import { Select } from "../Select";

export interface MacroChoice {
  id: number;
  name: string;
  steps: unknown[];
}

export interface MacroSelectorProps {
  macros: MacroChoice[];
  maxMacros: number;
  value: number;
  onChange: (id: number) => void;
  onOpenManager?: () => void;
}

function macroDisplayName(macro: { id: number; name: string }, chinese: boolean): string {
  return macro.name || `${chinese ? "宏 " : "Macro "}${macro.id + 1}`;
}

export function MacroSelector({ macros, maxMacros, value, onChange, onOpenManager }: MacroSelectorProps) {
  const { t, lang } = useI18n();
  const chinese = lang === "zh";
  const exists = macros.some((m) => m.id === value);
  const invalid = chinese ? `宏 ${value + 1}（无效，已删除）` : `Macro ${value + 1} (invalid/deleted)`;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Select
        data-testid="macro-selector"
        aria-label={t("knobActionMacro")}
        value={exists ? String(value) : "-1"}
        onChange={(event) => {
          const id = Number(event.target.value);
          if (id >= 0) onChange(id);
        }}
        className={`min-w-48 ${exists ? "border-base-300" : "border-warning text-warning"}`}
      >
        {macros.length === 0 ? (
          <option value="-1">{t("macroNone")}</option>
        ) : (
          !exists && <option value="-1">{invalid}</option>
        )}
        {macros.map((m) => (
          <option key={m.id} value={String(m.id)}>
            {macroDisplayName(m, chinese)}
            {m.steps.length === 0 ? ` (${t("macroEmpty")})` : ` (${m.steps.length})`}
          </option>
        ))}
      </Select>
      <button
        type="button"
        data-testid="macro-manage"
        onClick={onOpenManager}
        className="h-9 rounded-lg border border-base-300 px-3 text-sm hover:bg-base-200"
      >
        {t("macroManage")}
      </button>
      <span className="text-xs text-base-content/60">
        {macros.length}/{maxMacros}
      </span>
    </div>
  );
}
