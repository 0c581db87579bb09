// Ready-made macros; each builds its steps for the platform the page runs on.
import { A_KEY_USAGE, type MacroStep } from "./macroSteps";

export type Platform = "mac" | "windows";

export function detectPlatform(userAgent: string = navigator.userAgent): Platform {
  return userAgent.toLowerCase().includes("mac") ? "mac" : "windows";
}

/** Left-hand modifiers of the modifier mask. */
export const MOD = { Ctrl: 1, Shift: 2, Alt: 4, GUI: 8 } as const;

const KEYBOARD_PAGE_USAGE = A_KEY_USAGE - 4;
const CONSUMER_PAGE_USAGE = 12 << 16;

const key = (id: number, modifiers = 0, holdMs = 50, repeat = 1): MacroStep => ({
  type: "key",
  usage: KEYBOARD_PAGE_USAGE + id,
  modifiers,
  repeat,
  holdMs,
  gapMs: 30,
});
const consumer = (id: number): MacroStep => ({
  type: "key",
  usage: CONSUMER_PAGE_USAGE + id,
  modifiers: 0,
  repeat: 1,
  holdMs: 50,
  gapMs: 30,
});
const delay = (ms: number): MacroStep => ({ type: "delay", ms });
const text = (value: string): MacroStep => ({ type: "text", text: value });

// Key ids of the Keyboard/Keypad page.
const K = {
  A: 4,
  C: 6,
  D: 7,
  E: 8,
  L: 15,
  M: 16,
  Q: 20,
  R: 21,
  S: 22,
  T: 23,
  V: 25,
  W: 26,
  Y: 28,
  N1: 30,
  N2: 31,
  N4: 33,
  ENTER: 40,
  SPACE: 44,
  F4: 61,
  F11: 68,
};

/** Opens a program by name: the launcher, its name, Enter, a pause, Enter again. */
const open = (platform: Platform, name: string): MacroStep[] => [
  platform === "mac" ? key(K.SPACE, MOD.GUI) : key(K.R, MOD.GUI),
  text(name),
  key(K.ENTER),
  delay(100),
  key(K.ENTER),
];

/** Command on a Mac, Control elsewhere: the modifier of everyday shortcuts. */
const primary = (platform: Platform) => (platform === "mac" ? MOD.GUI : MOD.Ctrl);

export interface MacroTemplate {
  id: string;
  nameZh: string;
  nameEn: string;
  build: (platform: Platform) => MacroStep[];
}

export const MACRO_TEMPLATES: MacroTemplate[] = [
  {
    id: "email-snippet",
    nameZh: "常用语/邮箱（文本输入）",
    nameEn: "Snippet / Email (Text)",
    build: () => [text("me@example.com")],
  },
  {
    id: "paste-plain",
    nameZh: "粘贴纯文本",
    nameEn: "Paste Plain Text",
    build: (p) => [p === "mac" ? key(K.V, MOD.GUI | MOD.Shift | MOD.Alt) : key(K.V, MOD.Ctrl | MOD.Shift)],
  },
  { id: "open-calc", nameZh: "打开计算器", nameEn: "Open Calculator", build: (p) => open(p, "calc") },
  { id: "open-notepad", nameZh: "打开记事本", nameEn: "Open Notepad", build: (p) => open(p, "notepad") },
  {
    id: "open-url",
    nameZh: "打开常用网址（编辑网址）",
    nameEn: "Open Website (edit URL)",
    build: (p) => open(p, "example.com"),
  },
  {
    id: "select-copy-close",
    nameZh: "全选→复制→关闭标签",
    nameEn: "Select All → Copy → Close Tab",
    // W closes the tab; T would open another one.
    build: (p) => [key(K.A, primary(p)), key(K.C, primary(p)), key(K.W, primary(p))],
  },
  {
    id: "lock-screen",
    nameZh: "锁屏",
    nameEn: "Lock Screen",
    build: (p) => [p === "mac" ? key(K.Q, MOD.GUI | MOD.Ctrl) : key(K.L, MOD.GUI)],
  },
  {
    id: "show-desktop",
    nameZh: "显示桌面",
    nameEn: "Show Desktop",
    // F11 shows the desktop on a Mac; Command+F1 only mirrors displays.
    build: (p) => [p === "mac" ? key(K.F11) : key(K.D, MOD.GUI)],
  },
  {
    id: "quick-screenshot",
    nameZh: "快速截图",
    nameEn: "Screenshot",
    build: (p) => [p === "mac" ? key(K.N4, MOD.GUI | MOD.Shift) : key(K.S, MOD.GUI | MOD.Shift)],
  },
  {
    id: "close-window",
    nameZh: "关闭当前窗口",
    nameEn: "Close Window",
    // Alt+F4 closes the window; Alt+F5 would restore it.
    build: (p) => [p === "mac" ? key(K.W, MOD.GUI) : key(K.F4, MOD.Alt)],
  },
  { id: "minimize-window", nameZh: "最小化窗口", nameEn: "Minimize Window", build: () => [key(K.M, MOD.GUI)] },
  { id: "media-play-pause", nameZh: "媒体：播放/暂停", nameEn: "Media: Play/Pause", build: () => [consumer(205)] },
  { id: "media-next", nameZh: "媒体：下一首", nameEn: "Media: Next Track", build: () => [consumer(181)] },
  { id: "media-vol-up", nameZh: "媒体：音量加", nameEn: "Media: Volume Up", build: () => [consumer(233)] },
  { id: "media-mute", nameZh: "媒体：静音", nameEn: "Media: Mute", build: () => [consumer(226)] },
  {
    id: "meeting-raise-hand",
    nameZh: "会议：举手（Teams，可修改）",
    nameEn: "Meeting: Raise Hand (Teams, editable)",
    // Teams toggles the raised hand with Ctrl+Y pressed twice; Alt+A on a Mac.
    build: (p) => [p === "mac" ? key(K.A, MOD.Alt) : key(K.Y, MOD.Ctrl, 50, 2)],
  },
  {
    id: "meeting-share-screen",
    nameZh: "会议：共享屏幕（可修改）",
    nameEn: "Meeting: Share Screen (editable)",
    build: (p) => [key(K.E, primary(p) | MOD.Shift)],
  },
  {
    id: "click-spam",
    nameZh: "游戏：连点 5 次",
    nameEn: "Game: Click x5",
    build: () => [{ type: "click", button: 1, clicks: 5, holdMs: 50, gapMs: 60 }],
  },
  {
    id: "auto-run",
    nameZh: "游戏：自动奔跑（W 按住 2 秒）",
    nameEn: "Game: Auto Run (hold W 2s)",
    build: () => [key(K.W, 0, 2000)],
  },
  {
    id: "quick-swap",
    nameZh: "游戏：快速切枪 1→2→1",
    nameEn: "Game: Quick Swap 1→2→1",
    build: () => [key(K.N1), delay(50), key(K.N2), delay(50), key(K.N1)],
  },
  {
    id: "copy-search",
    nameZh: "复制→新标签→粘贴→搜索",
    nameEn: "Copy → New Tab → Paste → Search",
    build: (p) => [key(K.C, primary(p)), key(K.T, primary(p)), key(K.V, primary(p)), key(K.ENTER)],
  },
];
