// Where the binding picker plugs into the detail panel and the knob editors.
import type { behaviors_GetBehaviorDetailsResponse, keymap_BehaviorBinding } from "../device";
import type { BehaviorRoles } from "./behaviorRoles";

export interface LayerChoice {
  id: number;
  name: string;
}

export interface BindingSlotProps {
  binding: keymap_BehaviorBinding | undefined;
  behaviors: behaviors_GetBehaviorDetailsResponse[];
  layers: LayerChoice[];
  roles: BehaviorRoles;
  onBindingChange: (binding: keymap_BehaviorBinding) => void;
  onKeyTableOpenChange?: (open: boolean) => void;
  onOpenMacroManager?: () => void;
  testId?: string;
}

const hex = (value: number) => `0x${(value >>> 0).toString(16).toUpperCase().padStart(8, "0")}`;

/** The binding as read from the keypad: behaviour name and parameters, until the picker is plugged in. */
export function BindingSlot({ binding, behaviors, testId }: BindingSlotProps) {
  const behavior = behaviors.find((b) => b.id === binding?.behaviorId);
  const name = behavior?.displayName || (binding ? `#${binding.behaviorId}` : "—");
  return (
    <div
      data-testid={testId ?? "binding-slot"}
      className="flex min-h-9 flex-wrap items-center gap-2 rounded-lg border border-base-300 bg-base-200/60 px-3 py-1.5 text-sm"
    >
      <span className="font-medium">{name}</span>
      {binding && binding.behaviorId !== 0 && (
        <span className="font-mono text-xs text-base-content/60">
          {hex(binding.param1)} · {hex(binding.param2)}
        </span>
      )}
    </div>
  );
}

/** A short text for what a key does, drawn under its name on the keypad picture. */
export function bindingCaption(
  binding: keymap_BehaviorBinding | undefined,
  behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>,
): string {
  if (!binding || binding.behaviorId === 0) return "";
  return behaviors.get(binding.behaviorId)?.displayName ?? "";
}
