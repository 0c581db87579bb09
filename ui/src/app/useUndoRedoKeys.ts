// Ctrl/Cmd+Z undoes, Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y redo, anywhere outside text fields.
import { useEffect, useRef } from "react";

function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) return true;
  return target.isContentEditable || target.closest('[contenteditable=""], [contenteditable="true"]') !== null;
}

export type UndoRedoKey = "undo" | "redo" | null;

export function undoRedoKeyOf(event: KeyboardEvent): UndoRedoKey {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || isTextTarget(event.target)) return null;
  const key = event.key.toLowerCase();
  if (key === "z") return event.shiftKey ? "redo" : "undo";
  if (key === "y") return "redo";
  return null;
}

export function useUndoRedoKeys(actions: {
  undo: () => void;
  redo: () => void;
  canUndo: boolean;
  canRedo: boolean;
}): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const which = undoRedoKeyOf(event);
      if (!which) return;
      event.preventDefault();
      const { undo, redo, canUndo, canRedo } = latest.current;
      if (which === "undo" && canUndo) undo();
      if (which === "redo" && canRedo) redo();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
