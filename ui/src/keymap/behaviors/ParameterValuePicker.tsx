// Edits one behaviour parameter from the keypad's descriptions of its values: a list of constants,
// a number in a range, a key value, or a layer.
import { useI18n } from "../../toolkit/i18n";
import { HidUsagePicker } from "../keyValues";
import { Select } from "../Select";
import { parameterName } from "./behaviorZh";
import type { LayerChoice } from "./paletteItems";
import { validateValue, type ParameterSet, type ValueDescription } from "./validation";

export interface ParameterValuePickerProps {
  value?: number;
  values: ValueDescription[];
  layers: LayerChoice[];
  onValueChanged: (value: number) => void;
  onKeyTableOpenChange?: (open: boolean) => void;
}

const selectClass = "min-w-40 border-base-300";

export function ParameterValuePicker({
  value,
  values,
  layers,
  onValueChanged,
  onKeyTableOpenChange,
}: ParameterValuePickerProps) {
  const { lang } = useI18n();
  if (values.length === 0) return null;
  if (values.every((d) => d.constant !== undefined)) {
    const known = values.some((d) => d.constant === value);
    return (
      <Select
        data-testid="parameter-constants"
        className={selectClass}
        value={known ? String(value) : ""}
        onChange={(event) => onValueChanged(Number(event.target.value))}
      >
        {!known && <option value="" disabled />}
        {values.map((d) => (
          <option key={d.constant} value={String(d.constant)}>
            {parameterName(d.name, lang)}
          </option>
        ))}
      </Select>
    );
  }
  if (values.length > 1) {
    console.warn("Not sure how to handle", values);
    return <SomeComposite />;
  }
  const [d] = values;
  const label = parameterName(d.name, lang);
  if (d.range) {
    return (
      <label className="flex items-center gap-2 text-sm">
        <span className="text-base-content/80">{label}: </span>
        <input
          type="number"
          data-testid="parameter-range"
          min={d.range.min}
          max={d.range.max}
          step={1}
          value={value ?? ""}
          onChange={(event) => {
            const typed = Number(event.target.value);
            if (event.target.value !== "" && Number.isFinite(typed)) onValueChanged(Math.round(typed));
          }}
          className="h-9 w-28 rounded-lg border border-base-300 bg-base-100 px-2 text-sm text-base-content outline-none focus:border-primary"
        />
      </label>
    );
  }
  if (d.hidUsage) {
    return (
      <HidUsagePicker
        label={label}
        value={value}
        usagePages={[
          { id: 7, min: 4, max: d.hidUsage.keyboardMax },
          { id: 12, max: d.hidUsage.consumerMax },
        ]}
        onValueChanged={onValueChanged}
        onOpenChange={onKeyTableOpenChange}
      />
    );
  }
  if (d.layerId) {
    const known = layers.some((l) => l.id === value);
    return (
      <label className="flex items-center gap-2 text-sm">
        <span className="text-base-content/80">{label}</span>
        <Select
          data-testid="parameter-layer"
          className={selectClass}
          value={known ? String(value) : ""}
          onChange={(event) => onValueChanged(Number(event.target.value))}
        >
          {!known && <option value="" disabled />}
          {layers.map((layer) => (
            <option
              key={layer.id}
              value={String(layer.id)}
              className={layer.system ? "text-base-content/50" : undefined}
            >
              {layer.name}
            </option>
          ))}
        </Select>
      </label>
    );
  }
  return null;
}

function SomeComposite() {
  const { t } = useI18n();
  return <p className="text-sm text-base-content/60">{t("someComposite")}</p>;
}

export interface BehaviorParametersPickerProps {
  param1?: number;
  param2?: number;
  metadata: ParameterSet[];
  layers: LayerChoice[];
  onParam1Changed: (value: number) => void;
  onParam2Changed: (value: number) => void;
  onKeyTableOpenChange?: (open: boolean) => void;
}

export function BehaviorParametersPicker(props: BehaviorParametersPickerProps) {
  const { param1, param2, metadata, layers, onKeyTableOpenChange } = props;
  const allParam1 = metadata.flatMap((set) => set.param1);
  const first = (
    <ParameterValuePicker
      value={param1}
      values={allParam1}
      layers={layers}
      onValueChanged={props.onParam1Changed}
      onKeyTableOpenChange={onKeyTableOpenChange}
    />
  );
  if (param1 === undefined) return first;
  const layerIds = layers.map((l) => l.id);
  const deciding = metadata.find((set) => validateValue(layerIds, param1, set.param1));
  return (
    <div className="flex flex-col gap-2">
      {first}
      {deciding && deciding.param2.length > 0 && (
        <ParameterValuePicker
          value={param2}
          values={deciding.param2}
          layers={layers}
          onValueChanged={props.onParam2Changed}
          onKeyTableOpenChange={onKeyTableOpenChange}
        />
      )}
    </div>
  );
}
