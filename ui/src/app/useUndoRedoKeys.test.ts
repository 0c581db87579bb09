import { afterEach, describe, expect, it } from "vitest";
import { rememberFirmware } from "../firmware/useFirmwareMemory";
import { undoRedoKeyOf } from "./useUndoRedoKeys";

describe("rememberFirmware", () => {
  afterEach(() => localStorage.clear());

  it("stores the first version silently and hints once when it changes", () => {
    expect(rememberFirmware(localStorage, "0aff", "2.3.1")).toBe(false);
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.3.1");
    expect(rememberFirmware(localStorage, "0aff", "2.3.1")).toBe(false);
    expect(rememberFirmware(localStorage, "0aff", "2.4.0")).toBe(true);
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.4.0");
    expect(rememberFirmware(localStorage, "0aff", "2.4.0")).toBe(false);
  });

  it("still reports the change when the new version cannot be stored", () => {
    localStorage.setItem("lv.lastFw.K", "1");
    const full = { getItem: (k: string) => localStorage.getItem(k), setItem: () => { throw new Error("quota"); } } as unknown as Storage;
    expect(rememberFirmware(full, "K", "2")).toBe(true);
  });
});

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
