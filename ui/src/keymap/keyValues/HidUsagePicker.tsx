// A behaviour parameter that holds one key-press parameter, limited to the pages the keypad allows.
import { useCallback } from "react";
import { useI18n } from "../../toolkit/i18n";
import { keyValueCatalog, type KeyValueOption } from "./catalog";
import { KeyValueEditor } from "./KeyValueEditor";
import {
  decodeKeycode,
  hidComboValuesFromKeycode,
  isModifierValue,
  keycodeFromHidComboValues,
  type KeyValue,
} from "./keyValue";
import { CONSUMER_PAGE, KEYBOARD_PAGE } from "./usagePages";

export interface AllowedUsagePage {
  id: number;
  min?: number;
  max?: number;
}

export interface HidUsagePickerProps {
  label?: string;
  value?: number;
  usagePages: AllowedUsagePage[];
  onValueChanged: (value: number) => void;
  onOpenChange?: (open: boolean) => void;
}

export function valueAllowedByPages(value: KeyValue, pages: AllowedUsagePage[]): boolean {
  if (value.kind === "apple_fn") return false;
  const page = pages.find((p) => p.id === (value.kind === "key" ? KEYBOARD_PAGE : CONSUMER_PAGE));
  if (!page) return false;
  if (page.id === KEYBOARD_PAGE && isModifierValue(value)) return true;
  return value.id >= (page.min ?? 0) && value.id <= (page.max || 65535);
}

export function defaultUsageValue(label: string | undefined, pages: AllowedUsagePage[]): KeyValue | undefined {
  const modifierFirst = /modifier|修饰/i.test(label ?? "");
  const preferred = modifierFirst ? ["key:224", "key:4", "consumer:205"] : ["key:4", "consumer:205", "key:224"];
  const allowed = keyValueCatalog(false).filter((o) => valueAllowedByPages(o, pages));
  const found = preferred.map((id) => allowed.find((o) => o.optionId === id)).find(Boolean) ?? allowed[0];
  return found && { kind: found.kind, id: found.id };
}

export function HidUsagePicker({ label, value, usagePages, onValueChanged, onOpenChange }: HidUsagePickerProps) {
  const { t } = useI18n();
  const isValueAllowed = useCallback((option: KeyValueOption) => valueAllowedByPages(option, usagePages), [usagePages]);
  const parameterOf = (values: KeyValue[]) => {
    const parameter = keycodeFromHidComboValues(values);
    if (parameter === undefined) return undefined;
    const decoded = decodeKeycode(parameter);
    return decoded.kind && valueAllowedByPages({ kind: decoded.kind, id: decoded.id }, usagePages)
      ? parameter
      : undefined;
  };
  const fallback = defaultUsageValue(label, usagePages);
  const shown = hidComboValuesFromKeycode(value ?? 0);
  const values = shown.length > 0 ? shown : fallback ? [fallback] : [];

  return (
    <div className="flex flex-wrap items-start gap-2">
      {label && <span className="pt-2 text-sm text-base-content/80">{label}:</span>}
      {values.length === 0 ? (
        <p className="pt-2 text-sm text-base-content/60">{t("noSupportedKeyValues")}</p>
      ) : (
        <KeyValueEditor
          values={values}
          isValueAllowed={isValueAllowed}
          isCombinationAllowed={(candidate) => parameterOf(candidate) !== undefined}
          onOpenChange={onOpenChange}
          onValuesChange={(next) => {
            const parameter = parameterOf(next);
            if (parameter === undefined) return false;
            onValueChanged(parameter);
            return true;
          }}
        />
      )}
    </div>
  );
}
