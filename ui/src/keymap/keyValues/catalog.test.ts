import { describe, expect, it } from "vitest";
import {
  COMMON_ORDER,
  KEY_SEARCH_LIMIT,
  buildKeyValueCatalog,
  labelForValue,
  searchKeyValueOptions,
  tileLabel,
  visibleKeyValueOptions,
} from "./catalog";
import { CONSUMER_ZH, KEYBOARD_ZH } from "./chineseLabels";
import { CONSUMER_PAGE, KEYBOARD_PAGE, usagesOfPage } from "./usagePages";

const catalog = buildKeyValueCatalog(false);
const withFn = buildKeyValueCatalog(true);
const ids = (options: { optionId: string }[]) => options.map((o) => o.optionId);
const option = (id: string) => withFn.find((o) => o.optionId === id)!;

describe("catalogue", () => {
  it("holds 215 keyboard and 401 consumer options, and Apple Fn only when asked", () => {
    const count = (kind: string, list = catalog) => list.filter((o) => o.kind === kind).length;
    expect([count("key"), count("consumer"), count("apple_fn")]).toEqual([215, 401, 0]);
    expect(count("apple_fn", withFn)).toBe(1);
    expect(withFn).toHaveLength(617);
    // A collection such as usage 1 is not actionable.
    expect(catalog.find((o) => o.optionId === "consumer:1")).toBeUndefined();
  });

  it("starts with the common options in their order, then orders by kind and id", () => {
    expect(ids(catalog.slice(0, 18))).toEqual(COMMON_ORDER);
    expect(ids(withFn.slice(18, 21))).toEqual(["apple_fn:1", "consumer:32", "consumer:33"]);
    const rest = withFn.slice(18);
    const firstKey = rest.findIndex((o) => o.kind === "key");
    expect(rest.slice(firstKey).every((o) => o.kind === "key")).toBe(true);
    expect(rest[firstKey].optionId).toBe("key:4");
  });

  it.each([
    ["key:4", { name: "Keyboard A", zh: "字母 A", code: "A", tileLabel: "A", category: "letters_numbers" }],
    [
      "key:40",
      { name: "Ret", zh: "回车", code: "RETURN", tileLabel: "回车", category: "editing_navigation", common: true },
    ],
    ["key:57", { name: "Cap", category: "advanced" }],
    ["key:100", { name: "NUBS", code: "NON_US_BACKSLASH", category: "advanced" }],
    ["key:105", { tileLabel: "F14", category: "function_keys" }],
    ["key:128", { name: "Keyboard Volume Up", category: "media_volume" }],
    ["key:130", { category: "system_power" }],
    ["key:176", { name: "00", zh: "小键盘 00", code: undefined, tileLabel: "小键盘 00" }],
    ["key:227", { name: "GUI", tileLabel: "左 Win", category: "modifiers" }],
    ["consumer:233", { name: "🔊", code: "C_VOLUME_UP", tileLabel: "音量+", category: "media_volume" }],
    ["consumer:402", { zh: "计算器", code: "C_AL_CALCULATOR", tileLabel: "计算器", category: "browser_apps" }],
    ["consumer:48", { category: "system_power" }],
    [
      "apple_fn:1",
      { name: "Apple Fn", zh: "Apple Fn / 地球键", code: "APPLE_FN", category: "modifiers", common: false },
    ],
  ])("%s", (id, expected) => expect(option(id)).toMatchObject(expected));

  it("search text joins the Chinese label, name, code and tile label in lower case", () => {
    expect(option("key:41").searchText).toBe("esc（退出） esc escape esc");
  });
});

describe("search", () => {
  it.each([
    ["c_volume_up", ["consumer:233"]],
    ["vol", ["consumer:224", "consumer:233", "consumer:234", "key:128", "key:129"]],
    ["  VOL ", ["consumer:224", "consumer:233", "consumer:234", "key:128", "key:129"]],
    // Exact label first (F1), then labels starting with the query, in catalogue order.
    [
      "f1",
      [
        "key:58",
        "key:67",
        "key:68",
        "key:69",
        "key:104",
        "key:105",
        "key:106",
        "key:107",
        "key:108",
        "key:109",
        "key:110",
      ],
    ],
    ["回车", ["key:40", "key:88", "key:158"]],
    ["音量", ["consumer:224", "consumer:233", "consumer:234", "key:128", "key:129"]],
  ])("%s", (query, expected) => expect(ids(searchKeyValueOptions(catalog, query))).toEqual(expected));

  it("does not find the Return key by 'enter'", () => {
    const found = ids(searchKeyValueOptions(catalog, "enter"));
    expect(found).not.toContain("key:40");
    expect(found).toContain("key:88");
  });

  it("cuts the list to the first 120", () => {
    const all = searchKeyValueOptions(catalog, "a");
    expect(all.length).toBeGreaterThan(KEY_SEARCH_LIMIT);
    expect(visibleKeyValueOptions(catalog, "a", "common")).toEqual(all.slice(0, 120));
    expect(visibleKeyValueOptions(catalog, "", "browser_apps").length).toBe(120);
    expect(ids(visibleKeyValueOptions(catalog, "", "common"))).toEqual(COMMON_ORDER);
  });
});

describe("display texts", () => {
  it.each([
    [{ kind: "key", id: 40 }, true, "回车"],
    [{ kind: "key", id: 40 }, false, "Ret"],
    [{ kind: "key", id: 2 }, false, "POSTFail"],
    [{ kind: "key", id: 2 }, true, "POSTFail"],
    [{ kind: "consumer", id: 0x999 }, false, "0x999"],
    [{ kind: "apple_fn", id: 1 }, true, "Apple Fn"],
  ] as const)("labelForValue %j (Chinese %s)", (value, chinese, label) =>
    expect(labelForValue(value, catalog, chinese)).toBe(label),
  );

  it.each([
    ["key:4", true, "A"],
    ["key:4", false, "A"],
    ["key:40", false, "RETURN"],
    ["consumer:233", true, "音量+"],
    ["consumer:177", false, "C_PAUSE"],
    ["key:178", false, "Thousands Separator"],
  ])("tileLabel %s (Chinese %s)", (id, chinese, label) => expect(tileLabel(option(id), chinese)).toBe(label));
});

// Latin words a Chinese label may keep: key and product names, units and letters on keys.
const KEY_NAME_WORDS = new Set(
  ["Esc", "Tab", "Ctrl", "Control", "Shift", "Alt", "Option", "Win", "Command", "Cmd", "DVD", "CD", "AS/400", "3D"].map(
    (w) => w.toLowerCase(),
  ),
);
const latinWords = (label: string) => label.match(/[A-Za-z][A-Za-z0-9/]*/g) ?? [];
const allowedLatin = (word: string) =>
  KEY_NAME_WORDS.has(word.toLowerCase()) || /^[A-Z]$/.test(word) || /^F([1-9]|1\d|2[0-4])$/.test(word);

describe("Chinese tables", () => {
  it.each([
    ["keyboard", KEYBOARD_PAGE, KEYBOARD_ZH, 215, (id: number) => id >= 4 && id <= 231],
    ["consumer", CONSUMER_PAGE, CONSUMER_ZH, 450, () => true],
  ] as const)("have a row for every %s usage and nothing more", (_, page, table, rows, wanted) => {
    const usages = usagesOfPage(page)
      .filter((u) => wanted(u.id))
      .map((u) => u.id);
    expect(usages).toHaveLength(rows);
    expect(
      Object.keys(table)
        .map(Number)
        .sort((a, b) => a - b),
    ).toEqual(usages);
  });

  it.each([
    ["keyboard", KEYBOARD_ZH],
    ["consumer", CONSUMER_ZH],
  ] as const)("%s rows carry a label with Chinese text or key names only", (_, table) => {
    const bad = Object.entries(table).filter(([, row]) => {
      const label = row.zh.trim();
      if (!label || label !== row.zh) return true;
      if (!/[\u4e00-\u9fff]/.test(label) && !/^(F\d+|\+\d+)$/.test(label)) return true;
      return !latinWords(label).every(allowedLatin);
    });
    expect(bad).toEqual([]);
  });

  it("carries codes in the firmware's key-name form, and none on the rows the firmware does not name", () => {
    const codes = [...Object.values(KEYBOARD_ZH), ...Object.values(CONSUMER_ZH)].flatMap((r) =>
      r.code ? [r.code] : [],
    );
    expect(codes.every((c) => /^[A-Z][A-Z0-9_]*$/.test(c))).toBe(true);
    expect(Object.values(CONSUMER_ZH).filter((r) => r.code)).toHaveLength(151);
    const uncoded = [...range(176, 181), ...range(184, 215), ...range(217, 221)];
    expect(uncoded.filter((id) => KEYBOARD_ZH[id].code)).toEqual([]);
    expect(Object.entries(KEYBOARD_ZH).filter(([id, r]) => !r.code && !uncoded.includes(Number(id)))).toEqual([]);
  });

  it("writes media selections and input assist usages in their patterns", () => {
    expect(CONSUMER_ZH[137].zh).toBe("媒体·电视");
    const mediaSelect = usagesOfPage(CONSUMER_PAGE).filter((u) => u.name.startsWith("Media Select "));
    expect(mediaSelect.filter((u) => !CONSUMER_ZH[u.id].zh.startsWith("媒体·"))).toEqual([]);
    const assist = usagesOfPage(CONSUMER_PAGE).filter((u) => u.name.startsWith("Keyboard Input Assist"));
    expect(assist).toHaveLength(6);
    expect(assist.filter((u) => !CONSUMER_ZH[u.id].zh.startsWith("输入辅助·"))).toEqual([]);
    const keypad = usagesOfPage(KEYBOARD_PAGE).filter((u) => u.name.startsWith("Keypad "));
    expect(keypad.filter((u) => !KEYBOARD_ZH[u.id].zh.startsWith("小键盘"))).toEqual([]);
  });
});

function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}
