// What one rotation sensor of the knob does: a key pair (custom or preset), scrolling or a macro pair.
import { useEffect, useState } from "react";
import type { keymap_BehaviorBinding } from "../../device";
import type { MacroChoice } from "../behaviors";
import { useI18n } from "../../toolkit/i18n";
import { MenuSelect } from "../view/MenuSelect";
import {
  chooseKnobAction,
  KNOB_ACTIONS,
  knobStateFromBinding,
  type KnobAction,
  type KnobState,
  type PairRoles,
} from "./knobActions";
import { KeySideEditor } from "./KeySideEditor";
import { MacroSideSelector } from "./MacroSideSelector";

export type KnobSide = "right" | "left";

export interface KnobPairPickerProps extends PairRoles {
  binding: keymap_BehaviorBinding | undefined;
  macros: MacroChoice[];
  maxMacros?: number;
  onOpenMacroManager?: () => void;
  onKeyTableOpenChange?: (side: KnobSide, open: boolean) => void;
  onBindingChange: (binding: keymap_BehaviorBinding) => void;
  sensor: number;
}

export function KnobPairPicker(props: KnobPairPickerProps) {
  const {
    binding,
    keyPairBehaviorId,
    scrollPairBehaviorId,
    macroPairBehaviorId,
    macros,
    maxMacros = 8,
    onOpenMacroManager,
    onKeyTableOpenChange,
    onBindingChange,
    sensor,
  } = props;
  const { t } = useI18n();
  const roles: PairRoles = { keyPairBehaviorId, scrollPairBehaviorId, macroPairBehaviorId };
  const [state, setState] = useState<KnobState>(() => knobStateFromBinding(binding, roles));
  useEffect(() => {
    setState(knobStateFromBinding(binding, roles));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [
    binding?.behaviorId,
    binding?.param1,
    binding?.param2,
    keyPairBehaviorId,
    scrollPairBehaviorId,
    macroPairBehaviorId,
  ]);

  const choose = (action: KnobAction) => {
    const next = chooseKnobAction(action, state, binding, roles);
    setState(next.state);
    if (next.send) onBindingChange(next.send);
  };
  const sendKeys = (right: number, left: number) => {
    setState((s) => ({ ...s, right, left }));
    if (keyPairBehaviorId !== undefined)
      onBindingChange({ behaviorId: keyPairBehaviorId, param1: right, param2: left });
  };
  const sendMacros = (rightMacro: number, leftMacro: number) => {
    setState((s) => ({ ...s, rightMacro, leftMacro }));
    if (macroPairBehaviorId !== undefined)
      onBindingChange({ behaviorId: macroPairBehaviorId, param1: rightMacro, param2: leftMacro });
  };

  const choices = KNOB_ACTIONS.filter(({ action }) => action !== "legacy" || state.action === "legacy").map(
    ({ action, textKey }) => ({
      id: action,
      label: t(textKey),
      disabled: action === "legacy",
    }),
  );

  return (
    <div data-testid={`knob-pair-${sensor}`} className="flex flex-col gap-2.5">
      <MenuSelect
        label={t("knobAction")}
        visibleLabel
        wide
        choices={choices}
        selected={state.action}
        onSelect={(id) => choose(id as KnobAction)}
        testId={`knob-action-${sensor}`}
      />
      {(state.view === "legacy" || state.view === "scroll") && (
        <div className="ml-31 flex flex-col gap-1 text-xs text-base-content/60">
          {state.view === "scroll" && <p>{t("knobScrollPairHint")}</p>}
          <p>{t("knobActionHint")}</p>
        </div>
      )}
      {state.view === "key" && (
        <>
          <KeySideEditor
            label={t("knobRightEvent")}
            value={state.right}
            onValueChange={(value) => sendKeys(value, state.left)}
            onOpenChange={(open) => onKeyTableOpenChange?.("right", open)}
            testId={`knob-${sensor}-right`}
          />
          <KeySideEditor
            label={t("knobLeftEvent")}
            value={state.left}
            onValueChange={(value) => sendKeys(state.right, value)}
            onOpenChange={(open) => onKeyTableOpenChange?.("left", open)}
            testId={`knob-${sensor}-left`}
          />
        </>
      )}
      {state.view === "macro" && (
        <>
          <MacroSideSelector
            label={t("knobRightEvent")}
            value={state.rightMacro}
            macros={macros}
            maxMacros={maxMacros}
            onChange={(id) => sendMacros(id, state.leftMacro)}
            onOpenManager={onOpenMacroManager}
            testId={`knob-${sensor}-right-macro`}
          />
          <MacroSideSelector
            label={t("knobLeftEvent")}
            value={state.leftMacro}
            macros={macros}
            maxMacros={maxMacros}
            onChange={(id) => sendMacros(state.rightMacro, id)}
            onOpenManager={onOpenMacroManager}
            testId={`knob-${sensor}-left-macro`}
          />
        </>
      )}
    </div>
  );
}
