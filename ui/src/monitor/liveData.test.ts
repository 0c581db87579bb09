import { describe, expect, it } from "vitest";
import { emptyLive, historyTokens, normaliseHarnessHistory, normaliseLive, type MonitorLiveData } from "./liveData";

const long = "x".repeat(700);

// Each row: what /live sent, and the members of the normalised answer that differ from the empty one.
const LIVE_CASES: [string, unknown, Partial<MonitorLiveData>][] = [
  ["not an object", "hello", {}],
  ["null", null, {}],
  ["a list", [1, 2], {}],
  ["an empty object", {}, {}],
  [
    "every member well formed",
    {
      mode: "auto",
      harness: "trae",
      harness_label: "Trae",
      layer: 3,
      mapped: false,
      states: [0, 1, 2, 4],
      win: 2,
      tokens_today: { codex: 5, trae: 7 },
      tokens_today_new: { trae: 2 },
      banner: "b",
      sources: { trae: { ok: false, error: "parse" } },
      updated: "now",
      tasks: [{ id: "1", title: "T" }],
    },
    {
      mode: "auto",
      harness: "trae",
      harnessLabel: "Trae",
      layer: 3,
      mapped: false,
      states: [0, 1, 2, 4],
      win: 2,
      tokensToday: { codex: 5, trae: 7 },
      tokensTodayTotal: 12,
      tokensTodayNew: { trae: 2 },
      tokensTodayNewTotal: 2,
      banner: "b",
      sources: { trae: { ok: false, error: "parse" } },
      updated: "now",
      tasks: [{ id: "1", title: "T" }],
    },
  ],
  [
    "members of the wrong type",
    { mode: 3, harness: 1, harness_label: {}, layer: "2", mapped: 0, win: "4", banner: 5, updated: 1, tasks: {} },
    {},
  ],
  ["mapped false only when exactly false", { mapped: null }, {}],
  ["states with bad entries", { states: [1, 7, "x"] }, { states: [1, 3, 3, 3] }],
  ["states negative and fractional", { states: [-1, 2.5, 4, 5, 1] }, { states: [3, 2.5, 4, 3] }],
  ["states not a list", { states: { 0: 1 } }, {}],
  ["win not finite", { win: Number.POSITIVE_INFINITY }, {}],
  [
    "tokens: unknown and unmonitored agents, texts",
    { tokens_today: { codex: 5, qwen: 9, claude: "3", nobody: 4 } },
    { tokensToday: { codex: 5 }, tokensTodayTotal: 5 },
  ],
  [
    "tokens: negative counts are kept and summed",
    { tokens_today: { codex: -5, trae: 7 }, tokens_today_new: { deepseek: -1 } },
    {
      tokensToday: { codex: -5, trae: 7 },
      tokensTodayTotal: 2,
      tokensTodayNew: { deepseek: -1 },
      tokensTodayNewTotal: -1,
    },
  ],
  ["tokens as a list", { tokens_today: [5, 6] }, {}],
  [
    "sources: bad entries dropped, ok unless exactly false",
    { sources: { a: { ok: 0, error: 5 }, b: "down", c: [1], d: { ok: false } } },
    { sources: { a: { ok: true, error: "" }, d: { ok: false, error: "" } } },
  ],
  ["sources as a list", { sources: [{ ok: false }] }, {}],
  [
    "tasks: at most four, positions kept, texts trimmed and cut",
    {
      tasks: [
        { id: " a ", title: long, project: "   ", activity: 4, extra: "x" },
        "not a task",
        null,
        { updated: "t" },
        { id: "fifth" },
      ],
    },
    { tasks: [{ id: "a", title: "x".repeat(600) }, null, null, { updated: "t" }] },
  ],
];

describe("normaliseLive", () => {
  it.each(LIVE_CASES)("%s", (_name, raw, expected) => {
    expect(normaliseLive(raw)).toEqual({ ...emptyLive(), ...expected });
  });

  it("starts from the documented defaults", () => {
    expect(emptyLive()).toEqual({
      mode: "off",
      harness: "",
      harnessLabel: "",
      mapped: true,
      states: [3, 3, 3, 3],
      win: 4,
      tokensToday: {},
      tokensTodayTotal: 0,
      tokensTodayNew: {},
      tokensTodayNewTotal: 0,
      banner: "",
      sources: {},
      tasks: [],
    });
  });
});

describe("history answers", () => {
  it.each([
    [null, {}],
    [[], {}],
    [
      { "2026-12-01": { codex: 3, qwen: 2, trae: "4" }, "2026-12-02": 5, "2026-12-03": [1], "2026-12-04": {} },
      { "2026-12-01": { codex: 3 }, "2026-12-04": {} },
    ],
  ])("harness history %j", (raw, expected) => {
    expect(normaliseHarnessHistory(raw)).toEqual(expected);
  });

  it("keeps a member named __proto__ as a name of its own, in the sources and in the history", () => {
    const live = normaliseLive(JSON.parse('{"sources": {"__proto__": {"ok": false}}}'));
    expect(Object.getPrototypeOf(live.sources)).toBe(Object.prototype);
    expect(Object.entries(live.sources)).toEqual([["__proto__", { ok: false, error: "" }]]);
    const history = normaliseHarnessHistory(JSON.parse('{"__proto__": {"codex": 5}}'));
    expect(Object.getPrototypeOf(history)).toBe(Object.prototype);
    expect(Object.entries(history)).toEqual([["__proto__", { codex: 5 }]]);
    expect((history as Record<string, unknown>).codex).toBeUndefined();
  });

  it.each([
    [undefined, {}],
    [null, {}],
    [1200, { codex: 1200 }],
    [
      { wb: 7, claude: 2 },
      { claude: 2, workbuddy: 7 },
    ],
    [{ wb: 7, workbuddy: 1 }, { workbuddy: 1 }],
    [{ wb: "7", qwen: 3, codex: "1" }, {}],
    ["text", {}],
  ])("older history day %j", (raw, expected) => {
    expect(historyTokens(raw)).toEqual(expected);
  });
});
