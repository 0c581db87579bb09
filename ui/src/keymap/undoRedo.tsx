// The editor's undo and redo: one EditHistory per App, its runner handed down through UndoRedoContext.
import { createContext, useRef, useState, useSyncExternalStore } from "react";
import { EditHistory, type DoStep } from "./editHistory";

export { EDIT_IN_PROGRESS_TEXT, type DoStep, type EditContext, type UndoStep } from "./editHistory";

export type RunEdit = (doStep: DoStep) => Promise<void>;

/** The edit runner; a component that finds none makes no edit. */
export const UndoRedoContext = createContext<RunEdit | null>(null);

export type UndoRedo = [
  run: RunEdit,
  undo: () => Promise<void>,
  redo: () => Promise<void>,
  canUndo: boolean,
  canRedo: boolean,
  reset: () => void,
];

export function useUndoRedo(onError: (error: unknown) => void): UndoRedo {
  const latestOnError = useRef(onError);
  latestOnError.current = onError;
  const [history] = useState(() => new EditHistory((e) => latestOnError.current(e)));
  const { canUndo, canRedo } = useSyncExternalStore(history.subscribe, history.getSnapshot);
  return [history.run, history.undo, history.redo, canUndo, canRedo, history.reset];
}
