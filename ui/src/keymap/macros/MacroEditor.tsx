// Edits one macro: its name, a template to start from, and its steps within the keypad's limits.
import { useState } from "react";
import { useI18n, type DictionaryKey } from "../../toolkit/i18n";
import { Select } from "../Select";
import { STEP_TYPE_KEYS, defaultStep, type MacroStep, type UiMacro } from "./macroSteps";
import { StepRow } from "./StepRow";
import { MACRO_TEMPLATES, detectPlatform } from "./templates";

export interface MacroEditorProps {
  macro: UiMacro;
  maxSteps: number;
  maxNameLength: number;
  maxTextLength: number;
  /** Resolves true once the keypad took the macro. */
  onSave: (macro: UiMacro) => Promise<boolean>;
  onCancel: () => void;
}

export function MacroEditor({ macro, maxSteps, maxNameLength, maxTextLength, onSave, onCancel }: MacroEditorProps) {
  const { t, lang } = useI18n();
  const [name, setName] = useState(macro.name.slice(0, maxNameLength));
  const [steps, setSteps] = useState<MacroStep[]>(macro.steps.slice(0, maxSteps));
  const [message, setMessage] = useState<DictionaryKey | null>(null);
  const [saving, setSaving] = useState(false);
  const full = steps.length >= maxSteps;

  const applyTemplate = (id: string) => {
    const template = MACRO_TEMPLATES.find((m) => m.id === id);
    if (template) setSteps(template.build(detectPlatform()).slice(0, maxSteps));
  };
  const move = (index: number, by: -1 | 1) =>
    setSteps((list) => {
      const next = [...list];
      [next[index], next[index + by]] = [next[index + by], next[index]];
      return next;
    });

  const save = async () => {
    const trimmed = name.trim();
    if (!trimmed) return setMessage("macroNameRequired");
    if (steps.length === 0) return setMessage("macroStepsRequired");
    setMessage(null);
    setSaving(true);
    const ok = await onSave({ id: macro.id, name: trimmed, steps });
    setSaving(false);
    if (!ok) setMessage("macroSaveFailed");
  };

  const button = "h-9 rounded-lg border border-base-300 px-4 text-sm enabled:hover:bg-base-200 disabled:opacity-50";
  return (
    <div data-testid="macro-editor" className="flex min-h-0 flex-col gap-4">
      <div className="flex flex-wrap items-end gap-4">
        <label className="flex min-w-56 flex-1 flex-col gap-1 text-xs text-base-content/70">
          <span>{t("macroName")}</span>
          <span className="flex items-center gap-2">
            <input
              type="text"
              data-testid="macro-name"
              value={name}
              maxLength={maxNameLength}
              onChange={(event) => setName(event.target.value.slice(0, maxNameLength))}
              className="h-9 flex-1 rounded-lg border border-base-300 bg-base-100 px-3 text-sm text-base-content outline-none focus:border-primary"
            />
            <span className="text-xs tabular-nums">
              {name.length}/{maxNameLength}
            </span>
          </span>
        </label>
        <label className="flex flex-col gap-1 text-xs text-base-content/70">
          <span>{t("macroTemplate")}</span>
          <Select
            data-testid="macro-template"
            value=""
            onChange={(event) => applyTemplate(event.target.value)}
            className="max-w-72 border-base-300"
          >
            <option value="">{t("macroTemplatePlaceholder")}</option>
            {MACRO_TEMPLATES.map((template) => (
              <option key={template.id} value={template.id}>
                {lang === "zh" ? template.nameZh : template.nameEn}
              </option>
            ))}
          </Select>
        </label>
      </div>
      <div className="max-h-[45vh] min-h-24 overflow-y-auto rounded-xl bg-base-200 p-2">
        {steps.length === 0 ? (
          <p className="py-6 text-center text-sm text-base-content/60">{t("macroNoSteps")}</p>
        ) : (
          <ol className="flex flex-col gap-2">
            {steps.map((step, index) => (
              <StepRow
                key={index}
                step={step}
                index={index}
                total={steps.length}
                maxTextLength={maxTextLength}
                onChange={(changed) => setSteps((list) => list.map((s, i) => (i === index ? changed : s)))}
                onRemove={() => setSteps((list) => list.filter((_, i) => i !== index))}
                onMove={(by) => move(index, by)}
              />
            ))}
          </ol>
        )}
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm text-base-content/80">
          {t("macroAddStep")} {steps.length}/{maxSteps}
        </span>
        {STEP_TYPE_KEYS.map(([type, key]) => (
          <button
            key={type}
            type="button"
            data-testid={`add-step-${type}`}
            disabled={full}
            onClick={() => setSteps((list) => [...list, defaultStep(type)])}
            className="h-8 rounded-full border border-base-300 px-3 text-xs enabled:hover:border-primary enabled:hover:text-primary disabled:opacity-40"
          >
            + {t(key)}
          </button>
        ))}
      </div>
      <div className="flex items-center justify-end gap-3 border-t border-base-300 pt-4">
        {message && (
          <p role="alert" className="mr-auto text-sm text-error">
            {t(message)}
          </p>
        )}
        <button type="button" data-testid="macro-cancel" className={button} onClick={onCancel}>
          {t("cancel")}
        </button>
        <button
          type="button"
          data-testid="macro-save"
          disabled={saving}
          onClick={() => void save()}
          className="h-9 rounded-lg bg-primary px-4 text-sm font-medium text-primary-content disabled:opacity-60"
        >
          {saving ? t("saving") : t("save")}
        </button>
      </div>
    </div>
  );
}
