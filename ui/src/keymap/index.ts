// The keymap editor: its view, the edits it makes and their undo and redo.
export * from "./edits";
export { EditHistory, type EditHistorySnapshot, type UndoEntry } from "./editHistory";
export { SerialEditQueue } from "./serialEditQueue";
export * from "./undoRedo";
export { Keyboard, type KeyboardProps } from "./Keyboard";
export { toBehaviorNode } from "./behaviors";
export { isLayerSwitchKeyPosition } from "./layerSwitchKeys";
