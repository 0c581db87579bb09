// The knob part of the detail panel: push button, one pair picker per sensor, sensitivity.
import type { behaviors_GetBehaviorDetailsResponse, keymap_BehaviorBinding } from "../../device";
import { useI18n } from "../../toolkit/i18n";
import type { LayerChoice, MacroChoice } from "../behaviors";
import type { BehaviorRoles } from "../behaviorRoles";
import { BindingSlot } from "../BindingSlot";
import { sameBinding } from "./knobActions";
import { KnobPairPicker } from "./KnobPairPicker";
import { SensitivityControl } from "./SensitivityControl";

export interface KnobSectionProps {
  sensors: number[];
  buttonBinding: keymap_BehaviorBinding | undefined;
  sensorBindings: keymap_BehaviorBinding[];
  /** The first binding seen for each sensor of this layer since the connection was made. */
  defaults: Map<number, keymap_BehaviorBinding>;
  behaviors: behaviors_GetBehaviorDetailsResponse[];
  layers: LayerChoice[];
  roles: BehaviorRoles;
  macros: MacroChoice[];
  maxMacros?: number;
  onButtonBindingChange: (binding: keymap_BehaviorBinding) => void | Promise<boolean>;
  onSensorBindingChange: (sensor: number, binding: keymap_BehaviorBinding) => void;
  onTableOpenChange: (table: string, open: boolean) => void;
  onOpenMacroManager?: () => void;
  sensitivity: number;
  onSensitivityMove: (value: number) => void;
  sensitivityFailed: boolean;
}

export function KnobSection(props: KnobSectionProps) {
  const { t } = useI18n();
  const { roles, sensors, defaults } = props;
  const pairsKnown = roles.keyPair !== undefined && roles.scrollPair !== undefined;
  return (
    <div data-testid="knob-section" className="flex flex-col gap-3">
      {/* The push button is an ordinary key: it stays editable on firmware without the pair behaviours. */}
      <div className="flex items-start gap-3">
        <span className="w-28 shrink-0 pt-2 text-sm font-medium">{t("button")}</span>
        <div className="min-w-0 flex-1">
          <BindingSlot
            binding={props.buttonBinding}
            behaviors={props.behaviors}
            layers={props.layers}
            roles={roles}
            macros={props.macros}
            maxMacros={props.maxMacros}
            onBindingChange={props.onButtonBindingChange}
            onKeyTableOpenChange={(open) => props.onTableOpenChange("knob-button", open)}
            onOpenMacroManager={props.onOpenMacroManager}
            testId="knob-button-binding"
          />
        </div>
      </div>
      {pairsKnown ? (
        sensors.map((sensor) => {
          const current = props.sensorBindings[sensor];
          const remembered = defaults.get(sensor);
          return (
            <div key={sensor} className="flex flex-col gap-2">
              <KnobPairPicker
                sensor={sensor}
                binding={current}
                keyPairBehaviorId={roles.keyPair}
                scrollPairBehaviorId={roles.scrollPair}
                macroPairBehaviorId={roles.macroPair}
                macros={props.macros}
                maxMacros={props.maxMacros}
                onOpenMacroManager={props.onOpenMacroManager}
                onKeyTableOpenChange={(side, open) => props.onTableOpenChange(`knob-${sensor}-${side}`, open)}
                onBindingChange={(binding) => props.onSensorBindingChange(sensor, binding)}
              />
              {remembered && !sameBinding(remembered, current) && (
                <button
                  type="button"
                  data-testid={`knob-restore-${sensor}`}
                  onClick={() => props.onSensorBindingChange(sensor, remembered)}
                  className="ml-31 self-start rounded-md px-2 py-1 text-xs font-medium text-primary outline-none hover:bg-primary/10 focus-visible:ring-2 focus-visible:ring-primary"
                >
                  {t("restoreDefault")}
                </button>
              )}
            </div>
          );
        })
      ) : (
        <p className="text-sm text-base-content/70">{t("knobUpdateFirmware")}</p>
      )}
      <SensitivityControl value={props.sensitivity} onMove={props.onSensitivityMove} failed={props.sensitivityFailed} />
    </div>
  );
}
