// The caption shown for a key pressed on the computer.
const NAMED: Record<string, string> = {
  Enter: "ENTER",
  Escape: "ESC",
  Backspace: "BACKSPACE",
  Space: "SPACE",
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  ControlLeft: "左 CTRL",
  ControlRight: "右 CTRL",
  MetaLeft: "左 WIN",
  MetaRight: "右 WIN",
};

export function hostKeyLabel(code: string): string {
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return NAMED[code] ?? code.toUpperCase();
}

const MODIFIER_KEY = /^(Control|Alt|Shift|Meta)(Left|Right)$/;

type KeyEventLike = Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "altKey" | "shiftKey" | "metaKey">;

export function hostKeyEventLabel(event: KeyEventLike): string {
  const code = event.code || event.key;
  if (MODIFIER_KEY.test(code)) return hostKeyLabel(code);
  const held = [
    event.ctrlKey && "CTRL",
    event.altKey && "ALT",
    event.shiftKey && "SHIFT",
    event.metaKey && "WIN",
  ].filter((part): part is string => typeof part === "string");
  return [...held, hostKeyLabel(code)].join(" + ");
}
