import { describe, expect, it } from "vitest";
import { hostKeyEventLabel, hostKeyLabel } from "./hostKeyLabel";

const press = (
  code: string,
  held: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>> = {},
  key = "",
) => ({
  code,
  key,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...held,
});

describe("host key caption", () => {
  it.each([
    ["KeyQ", "Q"],
    ["Digit7", "7"],
    ["Escape", "ESC"],
    ["ArrowUp", "↑"],
    ["ControlRight", "右 CTRL"],
    ["MetaLeft", "左 WIN"],
    ["AltLeft", "ALTLEFT"],
    ["F5", "F5"],
  ])("hostKeyLabel(%s) is %s", (code, label) => expect(hostKeyLabel(code)).toBe(label));

  it("puts the held modifiers first, in a fixed order, and names a modifier pressed alone by itself", () => {
    expect(hostKeyEventLabel(press("KeyA", { ctrlKey: true, shiftKey: true }))).toBe("CTRL + SHIFT + A");
    expect(hostKeyEventLabel(press("Enter", { metaKey: true, altKey: true, ctrlKey: true }))).toBe(
      "CTRL + ALT + WIN + ENTER",
    );
    expect(hostKeyEventLabel(press("AltLeft", { altKey: true }))).toBe("ALTLEFT");
    expect(hostKeyEventLabel(press("", {}, "Enter"))).toBe("ENTER");
  });
});
