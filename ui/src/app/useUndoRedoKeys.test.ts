import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useUndoRedo } from "../keymap";
import { undoRedoKeyOf, useUndoRedoKeys } from "./useUndoRedoKeys";

describe("undoRedoKeyOf", () => {
  const press = (init: KeyboardEventInit, target: Element = document.body) => {
    const event = new KeyboardEvent("keydown", { bubbles: true, ...init });
    Object.defineProperty(event, "target", { value: target });
    return undoRedoKeyOf(event);
  };

  it.each([
    [{ key: "z", ctrlKey: true }, "undo"],
    [{ key: "Z", metaKey: true }, "undo"],
    [{ key: "z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "Z", ctrlKey: true, shiftKey: true }, "redo"],
    [{ key: "y", ctrlKey: true }, "redo"],
    [{ key: "z", ctrlKey: true, altKey: true }, null],
    [{ key: "z" }, null],
    [{ key: "x", ctrlKey: true }, null],
  ] as const)("%j -> %s", (init, expected) => expect(press(init)).toBe(expected));

  it.each([
    ["an input", () => document.createElement("input")],
    ["a text area", () => document.createElement("textarea")],
    [
      "an editable element",
      () => {
        const outer = document.createElement("div");
        outer.setAttribute("contenteditable", "true");
        const inner = document.createElement("span");
        outer.append(inner);
        return inner;
      },
    ],
  ])("ignores Ctrl+Shift+Z in %s", (_what, make) => {
    expect(press({ key: "z", ctrlKey: true, shiftKey: true }, make())).toBeNull();
  });
});

describe("the undo and redo keys", () => {
  const press = (init: KeyboardEventInit) =>
    window.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, ctrlKey: true, ...init }));

  function editor() {
    const errors: unknown[] = [];
    const hook = renderHook(() => {
      const [run, undo, redo] = useUndoRedo((e) => errors.push(e));
      useUndoRedoKeys({ undo: () => void undo(), redo: () => void redo() });
      return run;
    });
    return { run: hook.result.current, errors, unmount: hook.unmount };
  }

  it("act on the stacks the moment a step has finished, before the toolbar's flags catch up", async () => {
    const { run, errors, unmount } = editor();
    const steps: string[] = [];
    let undone!: () => void;
    const undoFinished = new Promise<void>((done) => (undone = done));
    await run(async () => {
      steps.push("do");
      return async () => {
        steps.push("undo");
        undone();
      };
    });
    press({ key: "z" });
    await undoFinished;
    // Past the undo's own end, well within the frame that tells the flags.
    await new Promise((settled) => setTimeout(settled, 0));
    press({ key: "z", shiftKey: true });
    await vi.waitFor(() => expect(steps).toEqual(["do", "undo", "do"]));
    expect(errors).toEqual([]);
    unmount();
  });

  it("leave an empty stack alone", async () => {
    const { errors, unmount } = editor();
    press({ key: "z" });
    press({ key: "y" });
    await new Promise((settled) => setTimeout(settled, 0));
    expect(errors).toEqual([]);
    unmount();
  });
});
