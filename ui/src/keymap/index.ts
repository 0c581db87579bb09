// The keymap editor: its view, the edits it makes and their undo and redo.
export * from "./edits";
export { EditHistory, type EditHistorySnapshot, type UndoEntry } from "./editHistory";
export { SerialEditQueue } from "./serialEditQueue";
export * from "./undoRedo";
export { Keyboard, type KeyboardProps } from "./Keyboard";
export type { PresetRailHost, PresetSlot } from "./presetSlot";
export type { DoStep, EditContext, UndoStep } from "./editHistory";
export { toBehaviorLabel, toBehaviorNode } from "./behaviors/behaviorNames";
export { hid_usage_get_label, hid_usage_get_label_zh } from "./keyValues";
export * from "./layerSwitchKeys";
export {
  LAYER_NAME_MAX_CELLS,
  layerNameByteLimit,
  layerNameCells,
  truncateLayerNameToBytes,
} from "./layers/layerNames";
export { PlatformIcon, type Platform } from "./layers/PlatformIcon";
export { rpcWrite } from "./rpcWrite";
export { keyNameOf } from "./view/keymapUpdates";
export { readClipboardText, writeClipboardText } from "./clipboard";
