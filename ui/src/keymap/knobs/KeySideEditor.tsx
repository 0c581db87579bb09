// One side of a key pair: the key, or key with modifiers, sent on a step in that direction.
import { useCallback } from "react";
import { hidComboValuesFromKeycode, keycodeFromHidComboValues, KeyValueEditor, type KeyValue } from "../keyValues";
import { DEFAULT_KEY_VALUE } from "./knobActions";

export interface KeySideEditorProps {
  label: string;
  value: number | undefined;
  onValueChange: (value: number) => void;
  onOpenChange?: (open: boolean) => void;
  testId?: string;
}

const oneParameter = (values: KeyValue[]) => keycodeFromHidComboValues(values) !== undefined;

export function KeySideEditor({ label, value, onValueChange, onOpenChange, testId }: KeySideEditorProps) {
  const take = useCallback(
    (values: KeyValue[]) => {
      const keycode = keycodeFromHidComboValues(values);
      if (keycode === undefined) return false;
      onValueChange(keycode);
      return true;
    },
    [onValueChange],
  );
  return (
    <div data-testid={testId} className="flex flex-col gap-1.5 sm:flex-row sm:items-start sm:gap-3">
      <span className="w-28 shrink-0 pt-2 text-sm text-base-content/75">{label}</span>
      <div className="min-w-0 flex-1">
        <KeyValueEditor
          values={hidComboValuesFromKeycode(value || DEFAULT_KEY_VALUE)}
          isCombinationAllowed={oneParameter}
          onValuesChange={take}
          onOpenChange={onOpenChange}
        />
      </div>
    </div>
  );
}
