// One step of a macro in the editor: its header with move and delete, then its fields.
import { useState, type ReactNode } from "react";
import { ChevronDown, ChevronUp, Trash2 } from "lucide-react";
import { useI18n, type DictionaryKey } from "../../toolkit/i18n";
import { KeyValueEditor, hidComboValuesFromKeycode, keycodeFromHidComboValues } from "../keyValues";
import { Select } from "../Select";
import { FIELD_RANGES, STEP_TYPE_KEYS, clampInt, type MacroStep, type StepOf } from "./macroSteps";

export interface StepRowProps {
  step: MacroStep;
  index: number;
  total: number;
  maxTextLength: number;
  onChange: (step: MacroStep) => void;
  onRemove: () => void;
  onMove: (by: -1 | 1) => void;
}

const inputClass =
  "h-8 rounded-md border border-base-300 bg-base-100 px-2 text-sm text-base-content outline-none focus:border-primary";
const DIRECTIONS_EN = ["Left", "Right", "Up", "Down"];
const DIRECTIONS_ZH = ["左", "右", "上", "下"];

/** The typed value: empty or not a number gives the minimum, anything else is rounded into the range. */
export function typedNumber(text: string, [min, max]: readonly [number, number]): number {
  const value = text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(value) ? clampInt(value, min, max) : min;
}

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-xs text-base-content/70">
      <span>{label}</span>
      {children}
    </label>
  );
}

function NumberField(props: {
  label: DictionaryKey;
  value: number;
  range: readonly [number, number];
  onChange: (v: number) => void;
}) {
  const { t } = useI18n();
  const [draft, setDraft] = useState<string | null>(null);
  const [min, max] = props.range;
  return (
    <Field label={t(props.label)}>
      <input
        type="number"
        inputMode="numeric"
        min={min}
        max={max}
        data-field={props.label}
        className={`${inputClass} w-24`}
        value={draft ?? String(props.value)}
        onChange={(event) => {
          setDraft(event.target.value);
          props.onChange(typedNumber(event.target.value, props.range));
        }}
        onBlur={() => setDraft(null)}
      />
    </Field>
  );
}

function Choice(props: {
  label: DictionaryKey;
  value: number;
  options: Array<[number, string]>;
  onChange: (v: number) => void;
}) {
  const { t } = useI18n();
  return (
    <Field label={t(props.label)}>
      <Select
        data-field={props.label}
        className="h-8 min-w-24 border-base-300"
        value={String(props.value)}
        onChange={(event) => props.onChange(Number(event.target.value))}
      >
        {props.options.map(([value, text]) => (
          <option key={value} value={String(value)}>
            {text}
          </option>
        ))}
      </Select>
    </Field>
  );
}

function KeyStepFields({ step, onChange }: { step: StepOf<"key">; onChange: (s: MacroStep) => void }) {
  const { t } = useI18n();
  const r = FIELD_RANGES.key;
  const parameter = (((step.modifiers & 0xff) << 24) | (step.usage & 0xffffff)) >>> 0;
  return (
    <div className="flex flex-col gap-2">
      <span className="text-xs text-base-content/70">{t("macroKey")}</span>
      <KeyValueEditor
        values={hidComboValuesFromKeycode(parameter)}
        isCombinationAllowed={(values) => keycodeFromHidComboValues(values) !== undefined}
        onValuesChange={(values) => {
          const code = keycodeFromHidComboValues(values);
          if (code === undefined) return false;
          onChange({ ...step, usage: code & 0xffffff, modifiers: code >>> 24 });
          return true;
        }}
      />
      <div className="flex flex-wrap gap-3">
        <NumberField
          label="macroRepeat"
          value={step.repeat}
          range={r.repeat}
          onChange={(repeat) => onChange({ ...step, repeat })}
        />
        <NumberField
          label="macroHoldMs"
          value={step.holdMs}
          range={r.holdMs}
          onChange={(holdMs) => onChange({ ...step, holdMs })}
        />
        <NumberField
          label="macroGapMs"
          value={step.gapMs}
          range={r.gapMs}
          onChange={(gapMs) => onChange({ ...step, gapMs })}
        />
      </div>
    </div>
  );
}

function StepFields({ step, maxTextLength, onChange }: Pick<StepRowProps, "step" | "maxTextLength" | "onChange">) {
  const { t, lang } = useI18n();
  const directions: Array<[number, string]> = (lang === "zh" ? DIRECTIONS_ZH : DIRECTIONS_EN).map((d, i) => [i, d]);
  switch (step.type) {
    case "key":
      return <KeyStepFields step={step} onChange={onChange} />;
    case "delay":
      return (
        <NumberField
          label="macroDelayMs"
          value={step.ms}
          range={FIELD_RANGES.delay.ms}
          onChange={(ms) => onChange({ ...step, ms })}
        />
      );
    case "drag":
      return (
        <div className="flex flex-wrap items-end gap-3">
          <Choice
            label="macroDirection"
            value={step.direction}
            options={directions}
            onChange={(direction) => onChange({ ...step, direction })}
          />
          <Choice
            label="macroButton"
            value={step.button}
            options={[
              [0, t("buttonLeft")],
              [1, t("buttonRight")],
            ]}
            onChange={(button) => onChange({ ...step, button })}
          />
          <NumberField
            label="macroDurationMs"
            value={step.durationMs}
            range={FIELD_RANGES.drag.durationMs}
            onChange={(durationMs) => onChange({ ...step, durationMs })}
          />
          <label className="flex h-8 items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={step.autoReturn}
              onChange={(event) => onChange({ ...step, autoReturn: event.target.checked })}
            />
            {t("macroAutoReturn")}
          </label>
        </div>
      );
    case "text":
      return (
        <Field label={t("macroText")}>
          <input
            type="text"
            data-field="macroText"
            className={`${inputClass} w-full`}
            maxLength={maxTextLength}
            placeholder={t("macroTextPlaceholder")}
            value={step.text}
            onChange={(event) => onChange({ ...step, text: event.target.value.slice(0, maxTextLength) })}
          />
        </Field>
      );
    case "click":
      return (
        <div className="flex flex-wrap items-end gap-3">
          <Choice
            label="macroButton"
            value={step.button}
            options={[
              [1, t("buttonLeft")],
              [2, t("buttonRight")],
              [3, t("buttonMiddle")],
            ]}
            onChange={(button) => onChange({ ...step, button })}
          />
          <NumberField
            label="macroClicks"
            value={step.clicks}
            range={FIELD_RANGES.click.clicks}
            onChange={(clicks) => onChange({ ...step, clicks })}
          />
          <NumberField
            label="macroHoldMs"
            value={step.holdMs}
            range={FIELD_RANGES.click.holdMs}
            onChange={(holdMs) => onChange({ ...step, holdMs })}
          />
          <NumberField
            label="macroGapMs"
            value={step.gapMs}
            range={FIELD_RANGES.click.gapMs}
            onChange={(gapMs) => onChange({ ...step, gapMs })}
          />
        </div>
      );
    case "scroll":
      return (
        <div className="flex flex-col gap-1.5">
          <div className="flex flex-wrap gap-3">
            <NumberField
              label="macroScrollX"
              value={step.x}
              range={FIELD_RANGES.scroll.x}
              onChange={(x) => onChange({ ...step, x })}
            />
            <NumberField
              label="macroScrollY"
              value={step.y}
              range={FIELD_RANGES.scroll.y}
              onChange={(y) => onChange({ ...step, y })}
            />
          </div>
          <p className="text-xs text-base-content/60">{t("macroScrollHint")}</p>
        </div>
      );
    case "move":
      return (
        <div className="flex flex-wrap items-end gap-3">
          <Choice
            label="macroDirection"
            value={step.direction}
            options={directions}
            onChange={(direction) => onChange({ ...step, direction })}
          />
          <NumberField
            label="macroDurationMs"
            value={step.durationMs}
            range={FIELD_RANGES.move.durationMs}
            onChange={(durationMs) => onChange({ ...step, durationMs })}
          />
        </div>
      );
  }
}

export function StepRow({ step, index, total, maxTextLength, onChange, onRemove, onMove }: StepRowProps) {
  const { t } = useI18n();
  const typeKey = STEP_TYPE_KEYS.find(([type]) => type === step.type)![1];
  const iconButton =
    "flex size-7 items-center justify-center rounded-md text-base-content/70 enabled:hover:bg-base-200 disabled:opacity-30";
  return (
    <li
      data-testid="macro-step"
      data-type={step.type}
      className="flex flex-col gap-2 rounded-xl border border-base-300 bg-base-100 p-3"
    >
      <div className="flex items-center justify-between gap-2">
        <span className="text-sm font-medium">
          {index + 1}. {t(typeKey)}
        </span>
        <span className="flex items-center gap-0.5">
          <button
            type="button"
            className={iconButton}
            aria-label={t("macroMoveUp")}
            title={t("macroMoveUp")}
            disabled={index === 0}
            onClick={() => onMove(-1)}
          >
            <ChevronUp aria-hidden="true" className="size-4" />
          </button>
          <button
            type="button"
            className={iconButton}
            aria-label={t("macroMoveDown")}
            title={t("macroMoveDown")}
            disabled={index === total - 1}
            onClick={() => onMove(1)}
          >
            <ChevronDown aria-hidden="true" className="size-4" />
          </button>
          <button
            type="button"
            className={`${iconButton} hover:text-error`}
            aria-label={t("delete")}
            title={t("delete")}
            onClick={onRemove}
          >
            <Trash2 aria-hidden="true" className="size-4" />
          </button>
        </span>
      </div>
      <StepFields step={step} maxTextLength={maxTextLength} onChange={onChange} />
    </li>
  );
}
