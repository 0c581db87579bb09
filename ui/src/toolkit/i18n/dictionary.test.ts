import rawKeys from "./dictionaryKeys.txt?raw";
import { describe, expect, it } from "vitest";
import { DICTIONARY_KEYS, en, zh } from "./dictionary";

const expectedKeys = rawKeys.split("\n").filter(Boolean);

const FIXED_TEXTS: [string, string, string][] = [
  ["appName", "Lumivorne Studio", "Lumivorne Studio"],
  ["welcome", "Welcome to Lumivorne Studio", "欢迎使用 Lumivorne Studio"],
  ["connecting", "Connecting…", "正在连接…"],
  ["connectFailed", "Failed to connect to the chosen device", "无法连接到所选设备"],
  ["editFailed", "The change wasn't applied. Check the connection and try again.", "改动没有生效，请检查连接后重试"],
  ["keymapSaveOk", "Saved", "已保存"],
  [
    "keymapSaveFailedCode",
    "Save failed (firmware error code: {code}). If it keeps failing, do a “Settings reset” first and retry.",
    "保存失败（固件错误码：{code}）。若反复失败，请先做一次「设置重置」再试。",
  ],
  ["keymapSaveFailedError", "Save failed: {error}", "保存失败：{error}"],
  [
    "keymapSaveNotPersisted",
    "Firmware reported success, but the changes are still pending — most likely the device ran out of storage. Do a “Settings reset” and retry.",
    "固件报告保存成功，但改动仍未落盘——多半是设备存储空间不足，请做一次「设置重置」再试。",
  ],
  ["keyAriaPosition", "Key position {n}", "第 {n} 键位"],
  ["floatTaskNumber", "Task {n}", "任务 {n}"],
  ["floatCurrentLayer", "Current layer L{n}", "当前层 L{n}"],
  ["floatOpenFailed", "Could not open the client: {error}", "打开客户端失败：{error}"],
  ["floatNoMonitor", "No monitor connected", "未连接监控"],
  ["taskStateIdle", "Idle", "空闲"],
  ["taskStateRunning", "Running", "运行"],
  ["taskStateDone", "Done", "完成"],
  ["taskStateOffline", "Offline", "离线"],
  ["taskStateNone", "None", "无"],
  [
    "reconnectPaused",
    "Auto-reconnect paused after 1 minute without a USB port. Connect manually when ready.",
    "1 分钟未能连上 USB，已暂停自动重连（可手动连接）",
  ],
  [
    "layerNameCellsHint",
    "The screen shows at most 10 cells per line; extra characters are cut off on the display only.",
    "屏幕每行最多显示 10 格，超出部分只在屏幕上被截断，不影响保存。",
  ],
  ["macroTextPlaceholder", "Text to type (ASCII, max 64 chars)", "要输入的文本（ASCII，最多64字符）"],
  [
    "keySearchRefineHint",
    "Showing the first 120 results. Refine the search to narrow the list.",
    "当前显示前 120 项，请继续输入关键词缩小范围。",
  ],
  [
    "bootloaderWaitingDrive",
    "Waiting for the bootloader drive to appear (up to 120s)...",
    "正在等待刷机盘出现（最长 120 秒）…",
  ],
  [
    "bleProfilesHint",
    "Each channel remembers one device. Custom names display up to 2 Chinese characters or 4 English letters.",
    "每个通道记忆一台设备。自定义命名最多显示2个中文字符或4个英文字符",
  ],
  [
    "bleProfilesNameInvalid",
    "Use at most 4 display cells; a Chinese character uses 2.",
    "名称最多占 4 格，汉字占 2 格。",
  ],
  ["dailyTokenLegend", "0 = no usage recorded, - = no data", "0 = 当日无消耗，- = 无数据"],
  ["languageChinese", "中文", "中文"],
  ["languageEnglish", "English", "English"],
];

const PLACEHOLDERS: Record<string, string> = {
  keymapSaveFailedCode: "{code}",
  keymapSaveFailedError: "{error}",
  keyAriaPosition: "{n}",
  floatTaskNumber: "{n}",
  floatCurrentLayer: "{n}",
  floatOpenFailed: "{error}",
  serialNoAccessHowTo: "{port}",
};

const tables = { en, zh } as Record<string, Record<string, string>>;

describe("text dictionary", () => {
  it("holds the 640 keys in order, in both tables", () => {
    expect(expectedKeys).toHaveLength(640);
    expect(DICTIONARY_KEYS).toEqual(expectedKeys);
    expect(Object.keys(en)).toEqual(expectedKeys);
    expect(Object.keys(zh)).toEqual(expectedKeys);
  });

  it.each(FIXED_TEXTS)("%s has its fixed texts", (key, english, chinese) => {
    expect(tables.en[key]).toBe(english);
    expect(tables.zh[key]).toBe(chinese);
  });

  it.each(["en", "zh"])("%s: only the placeholder keys hold braces, each placeholder once", (lang) => {
    for (const [key, text] of Object.entries(tables[lang])) {
      const braces = text.match(/[{}]/g) ?? [];
      const placeholder = PLACEHOLDERS[key];
      if (!placeholder) {
        expect(braces, `${lang}.${key}`).toEqual([]);
        continue;
      }
      expect(text.split(placeholder).length - 1, `${lang}.${key}`).toBe(1);
      expect(braces, `${lang}.${key}`).toEqual(["{", "}"]);
    }
  });

  it.each(["en", "zh"])("%s: every text is written and has no stray blanks at its ends", (lang) => {
    for (const [key, text] of Object.entries(tables[lang])) {
      expect(text.length, `${lang}.${key}`).toBeGreaterThan(0);
      expect(text, `${lang}.${key}`).toBe(text.trim());
    }
  });

  it("Chinese texts use full-width punctuation", () => {
    for (const [key, text] of Object.entries(tables.zh)) {
      // An ASCII comma, colon or question mark next to a Chinese character reads as a typo.
      expect(/[\u4e00-\u9fff][,:?;]|[,:?;][\u4e00-\u9fff]/.test(text), `zh.${key}: ${text}`).toBe(false);
    }
  });
});
