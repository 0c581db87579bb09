// The binding picker as the detail panel and the knob section use it: the keypad's behaviours by role,
// the macro list and the macro manager.
import type { behaviors_GetBehaviorDetailsResponse, keymap_BehaviorBinding } from "../device";
import { BehaviorBindingPicker, type LayerChoice, type MacroChoice } from "./behaviors";
import { keyValueRoleIds, type BehaviorRoles } from "./behaviorRoles";

export interface BindingSlotProps {
  binding: keymap_BehaviorBinding | undefined;
  behaviors: behaviors_GetBehaviorDetailsResponse[];
  layers: LayerChoice[];
  roles: BehaviorRoles;
  macros: MacroChoice[];
  maxMacros?: number;
  /** May resolve whether the keypad took the binding. */
  onBindingChange: (binding: keymap_BehaviorBinding) => void | Promise<boolean>;
  onKeyTableOpenChange?: (open: boolean) => void;
  onOpenMacroManager?: () => void;
  testId?: string;
}

const NO_BINDING: keymap_BehaviorBinding = { behaviorId: 0, param1: 0, param2: 0 };

export function BindingSlot({ binding, roles, testId, onBindingChange, ...picker }: BindingSlotProps) {
  return (
    <div data-testid={testId ?? "binding-slot"} className="min-w-0">
      <BehaviorBindingPicker
        {...picker}
        binding={binding ?? NO_BINDING}
        {...keyValueRoleIds(roles)}
        userMacroBehaviorId={roles.userMacro}
        hideLabel
        onBindingChanged={onBindingChange}
      />
    </div>
  );
}
