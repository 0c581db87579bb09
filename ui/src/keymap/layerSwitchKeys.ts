// Key positions 2 and 4 switch layers in the firmware: nothing this program writes may change them.
export const LAYER_SWITCH_PREV_KEY_POS = 2;
export const LAYER_SWITCH_NEXT_KEY_POS = 4;
export const LAYER_SWITCH_KEY_POSITIONS: readonly number[] = [LAYER_SWITCH_PREV_KEY_POS, LAYER_SWITCH_NEXT_KEY_POS];

export const LAYER_SWITCH_KEY_REFUSAL_TEXT = "The layer-switch keys cannot be changed";

export function isLayerSwitchKeyPosition(position: number): boolean {
  return LAYER_SWITCH_KEY_POSITIONS.includes(position);
}

/** The one guard every keypad write of a key goes through: a layer-switch position is refused. */
export function assertWritableKeyPosition(position: number): void {
  if (isLayerSwitchKeyPosition(position)) throw new Error(LAYER_SWITCH_KEY_REFUSAL_TEXT);
}

/** The entries that may be written or carried elsewhere: every one not at a layer-switch position. */
export function withoutLayerSwitchKeys<T extends { keyPosition: number }>(entries: readonly T[]): T[] {
  return entries.filter((entry) => !isLayerSwitchKeyPosition(entry.keyPosition));
}
