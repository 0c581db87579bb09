// Edits one key's binding: the behaviour from the palette, then its parameters as key values, a macro
// or the keypad's own parameter descriptions. Only bindings those descriptions accept are sent.
import { useEffect, useMemo, useRef, useState } from "react";
import { useI18n } from "../../toolkit/i18n";
import {
  KeyValueEditor,
  encodeKeycode,
  keyBindingFromValues,
  keyValuesFromBinding,
  packKeyChord,
  type KeyBinding,
  type KeyValue,
} from "../keyValues";
import { BehaviorPalette } from "./BehaviorPalette";
import { MacroSelector, type MacroChoice } from "./MacroSelector";
import { BehaviorParametersPicker } from "./ParameterValuePicker";
import {
  SYSTEM_TOGGLE_LAYER_TARGETS,
  TOGGLE_LAYER_NAMES,
  keyPaletteItems,
  type BehaviorDetails,
  type LayerChoice,
} from "./paletteItems";
import { validateBinding } from "./validation";

export interface BehaviorBindingPickerProps {
  binding: KeyBinding;
  behaviors: BehaviorDetails[];
  layers: LayerChoice[];
  kpBehaviorId?: number;
  keyChordBehaviorId?: number;
  appleFnBehaviorId?: number;
  userMacroBehaviorId?: number;
  macros?: MacroChoice[];
  maxMacros?: number;
  onOpenMacroManager?: () => void;
  onKeyTableOpenChange?: (open: boolean) => void;
  hideLabel?: boolean;
  /** May resolve whether the keypad took the binding; a refused one gives way to the binding input again. */
  onBindingChanged: (binding: KeyBinding) => void | Promise<boolean>;
}

const FALLBACK_MAX_MACROS = 8;
const A: KeyValue = { kind: "key", id: 4 };
const B: KeyValue = { kind: "key", id: 5 };
const bindingKey = (b: KeyBinding) => `${b.behaviorId}:${b.param1 >>> 0}:${b.param2 >>> 0}`;
const plain = (b: KeyBinding): KeyBinding => ({
  behaviorId: b.behaviorId,
  param1: b.param1 ?? 0,
  param2: b.param2 ?? 0,
});

type OpenTables = { palette: boolean; keys: boolean; parameters: boolean };

export function BehaviorBindingPicker(props: BehaviorBindingPickerProps) {
  const { binding, behaviors, kpBehaviorId, keyChordBehaviorId, appleFnBehaviorId, userMacroBehaviorId } = props;
  const { t, lang } = useI18n();
  const chinese = lang === "zh";
  const roles = { kpBehaviorId, keyChordBehaviorId, appleFnBehaviorId };
  const [own, setOwn] = useState<KeyBinding>(() => plain(binding));
  const [chordNotice, setChordNotice] = useState(false);
  const [invalid, setInvalid] = useState(false);
  const inputKey = bindingKey(binding);
  const [startKey, setStartKey] = useState(inputKey);
  const lastSent = useRef<string | null>(null);
  if (startKey !== inputKey) {
    setStartKey(inputKey);
    setOwn(plain(binding));
    setChordNotice(false);
    setInvalid(false);
  }

  const items = useMemo(() => keyPaletteItems(behaviors, chinese, chinese ? "zh-CN" : "en"), [behaviors, chinese]);
  const details = behaviors.find((b) => b.id === own.behaviorId);
  const layers = useMemo(
    () =>
      details && TOGGLE_LAYER_NAMES.includes(details.displayName)
        ? [...props.layers, ...SYSTEM_TOGGLE_LAYER_TARGETS]
        : props.layers,
    [details, props.layers],
  );
  const layerIds = layers.map((l) => l.id);

  // Send whenever the own choice differs from a binding input that this picker started from or sent.
  const onBindingChanged = useRef(props.onBindingChanged);
  onBindingChanged.current = props.onBindingChanged;
  const latestBinding = useRef(binding);
  latestBinding.current = binding;
  const ownKey = bindingKey(own);
  useEffect(() => {
    if (ownKey === inputKey) return;
    if (inputKey !== startKey && inputKey !== lastSent.current) return;
    const send = () => {
      setInvalid(false);
      lastSent.current = ownKey;
      const sentKey = ownKey;
      void onBindingChanged.current(plain(own))?.then((taken) => {
        if (taken || lastSent.current !== sentKey) return;
        lastSent.current = null;
        setOwn(plain(latestBinding.current));
      });
    };
    if (userMacroBehaviorId !== undefined && own.behaviorId === userMacroBehaviorId) return send();
    if (!details || details.metadata.length === 0) {
      console.warn("Can't find metadata for the selected behaviorId", own.behaviorId);
      return;
    }
    if (validateBinding(details.metadata, layerIds, own.param1, own.param2)) send();
    else setInvalid(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ownKey, inputKey]);

  const [openTables, setOpenTables] = useState<OpenTables>({ palette: false, keys: false, parameters: false });
  const reportOpen = useRef(props.onKeyTableOpenChange);
  reportOpen.current = props.onKeyTableOpenChange;
  const anyOpen = openTables.palette || openTables.keys || openTables.parameters;
  const reportedOpen = useRef(false);
  useEffect(() => {
    if (reportedOpen.current === anyOpen) return;
    reportedOpen.current = anyOpen;
    reportOpen.current?.(anyOpen);
  }, [anyOpen]);
  useEffect(() => () => void (reportedOpen.current && reportOpen.current?.(false)), []);
  const tableOpen = (which: keyof OpenTables) => (open: boolean) => setOpenTables((s) => ({ ...s, [which]: open }));

  const chooseBehavior = (behaviorId: number) => {
    setChordNotice(false);
    if (behaviorId === kpBehaviorId) setOwn({ behaviorId, param1: encodeKeycode("key", 4, 0), param2: 0 });
    else if (behaviorId === keyChordBehaviorId) setOwn({ behaviorId, ...packKeyChord([A, B]) });
    else setOwn({ behaviorId, param1: 0, param2: 0 });
  };

  const keyValueMode = [kpBehaviorId, keyChordBehaviorId, appleFnBehaviorId].some(
    (id) => id !== undefined && id === own.behaviorId,
  );
  const macroMode = userMacroBehaviorId !== undefined && own.behaviorId === userMacroBehaviorId;
  const parameterMode = !keyValueMode && !macroMode && !!details?.metadata.some((set) => set.param1.length > 0);
  const shownValues = keyValueMode ? keyValuesFromBinding(own, roles) : undefined;

  return (
    <div data-testid="binding-picker" className="flex flex-col gap-3">
      <div className="flex flex-col gap-1.5">
        {!props.hideLabel && <span className="text-xs font-medium text-base-content/70">{t("behavior")}</span>}
        <BehaviorPalette
          items={items}
          selectedId={own.behaviorId}
          onSelect={chooseBehavior}
          onOpenChange={tableOpen("palette")}
        />
      </div>
      {keyValueMode && (
        <div className="flex flex-col gap-1.5">
          <span className="text-xs font-medium text-base-content/70">{t("keyValueLabel")}</span>
          <KeyValueEditor
            values={shownValues && shownValues.length > 0 ? shownValues : [A]}
            includeAppleFn={appleFnBehaviorId !== undefined}
            requiresChordFirmware={chordNotice}
            onOpenChange={tableOpen("keys")}
            onValuesChange={(values) => {
              const result = keyBindingFromValues(values, roles);
              if (!result.binding) {
                setChordNotice(result.requiresChordFirmware);
                return false;
              }
              setChordNotice(false);
              setOwn(result.binding);
              return true;
            }}
          />
        </div>
      )}
      {macroMode && (
        <MacroSelector
          macros={props.macros ?? []}
          maxMacros={props.maxMacros ?? FALLBACK_MAX_MACROS}
          value={own.param1 ?? 0}
          onChange={(id) => setOwn((o) => ({ ...o, param1: id }))}
          onOpenManager={props.onOpenMacroManager}
        />
      )}
      {parameterMode && details && (
        <div className="flex flex-col gap-1.5">
          <span className="text-xs font-medium text-base-content/70">{t("keyValueLabel")}</span>
          <BehaviorParametersPicker
            param1={own.param1}
            param2={own.param2}
            metadata={details.metadata}
            layers={layers}
            onParam1Changed={(param1) => setOwn((o) => ({ ...o, param1 }))}
            onParam2Changed={(param2) => setOwn((o) => ({ ...o, param2 }))}
            onKeyTableOpenChange={tableOpen("parameters")}
          />
        </div>
      )}
      {invalid && (
        <p data-testid="binding-invalid" className="flex items-center gap-2 text-xs text-warning">
          <span aria-hidden="true" className="size-1.5 rounded-full bg-warning" />
          {t("bindingInvalidHint")}
        </p>
      )}
    </div>
  );
}
