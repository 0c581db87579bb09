import { describe, expect, it } from "vitest";
import { undoRedoKeyOf } from "./useUndoRedoKeys";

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
