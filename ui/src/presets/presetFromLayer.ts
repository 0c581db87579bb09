// A keypad layer's bindings as preset entries: only bindings whose behaviour has a known firmware node.
import type { behaviors_GetBehaviorDetailsResponse, keymap_BehaviorBinding } from "../device";
import { toBehaviorNode } from "../keymap";
import { isLayerSwitchKeyPosition } from "../keymap";
import type { SharedKey, SharedKnobBinding } from "./shareCode";

export type BehaviorNodeOf = (behaviorId: number) => string | undefined;

/** The firmware node of a behaviour; none when its details were not read or name no identifier. */
export function behaviorNodes(behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>): BehaviorNodeOf {
  return (behaviorId) => {
    const identifier = behaviors.get(behaviorId)?.identifier.trim();
    return identifier ? toBehaviorNode(identifier) : undefined;
  };
}

const nodeOfBinding = (binding: keymap_BehaviorBinding, nodeOf: BehaviorNodeOf) =>
  binding.behaviorId === 0 ? undefined : nodeOf(binding.behaviorId);

export function bindingsToPresetKeys(
  bindings: readonly keymap_BehaviorBinding[],
  nodeOf: BehaviorNodeOf,
  keyName: (keyPosition: number) => string,
): SharedKey[] {
  return bindings.flatMap((binding, keyPosition) => {
    if (isLayerSwitchKeyPosition(keyPosition)) return [];
    const behavior = nodeOfBinding(binding, nodeOf);
    if (!behavior) return [];
    const label = keyName(keyPosition).trim();
    return [
      { keyPosition, behavior, param1: binding.param1 ?? 0, param2: binding.param2 ?? 0, ...(label ? { label } : {}) },
    ];
  });
}

export function sensorBindingsToPreset(
  bindings: readonly keymap_BehaviorBinding[],
  nodeOf: BehaviorNodeOf,
): SharedKnobBinding[] {
  return bindings.flatMap((binding, sensorIndex) => {
    const behavior = nodeOfBinding(binding, nodeOf);
    return behavior ? [{ sensorIndex, behavior, param1: binding.param1 ?? 0, param2: binding.param2 ?? 0 }] : [];
  });
}
