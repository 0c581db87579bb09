// Ctrl/Cmd+Z undoes, Ctrl/Cmd+Shift+Z and Ctrl/Cmd+Y redo, anywhere outside text fields. The keys go to
// the stacks themselves, never through the toolbar's flags: those reach the page a frame late, and an
// undo pressed right after an edit finished must not be lost. An empty stack does nothing, and a step
// still running refuses with its own report.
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

export function useUndoRedoKeys(actions: { undo: () => void; redo: () => void }): void {
  const latest = useRef(actions);
  latest.current = actions;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const which = undoRedoKeyOf(event);
      if (!which) return;
      event.preventDefault();
      const { undo, redo } = latest.current;
      if (which === "undo") undo();
      else redo();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
