import { describe, expect, it } from "vitest";
import { buildLayerHarnessMap, type NamedLayer } from "./layerHarnessMap";

interface Preset {
  name: string;
  harness?: string;
}
const harnessOf = (p: Preset) => p.harness;

const layers = (...names: [number, string][]): NamedLayer[] => names.map(([id, name]) => ({ id, name }));

describe("buildLayerHarnessMap", () => {
  it.each<[string, NamedLayer[] | null, Preset[], Record<string, string>]>([
    ["no layers read yet", null, [], {}],
    ["an empty layer list", [], [], {}],
    [
      "fixed layers 1 and 2, an alias, layer 0 left out",
      layers([0, "Base"], [1, "x"], [2, "y"], [3, "Claude Code"]),
      [],
      { 1: "codex", 2: "workbuddy", 3: "claude" },
    ],
    ["a layer past 15", layers([16, "trae"], [15, " TRAE agent "]), [], { 15: "trae" }],
    ["a fractional or negative id", layers([3.5, "trae"], [-1, "trae"]), [], {}],
    [
      "every alias, and a name that is an agent id",
      layers([3, "智谱"], [4, "deepseek harness"], [5, "Work Buddy"], [6, "WORKBUDDY"], [7, "zcode"], [8, "codex"]),
      [],
      { 3: "zcode", 4: "deepseek", 5: "workbuddy", 6: "workbuddy", 7: "zcode", 8: "codex" },
    ],
    ["an unmonitored agent's name", layers([3, "qwen"], [4, "千问"]), [], {}],
    [
      "a preset's name: monitorable agents only, the later preset wins",
      layers([4, "My Seek"], [5, "Qwen Layer"], [6, "Twice"], [7, "Unnamed"]),
      [
        { name: " my seek ", harness: "deepseek" },
        { name: "Qwen Layer", harness: "qwen" },
        { name: "Twice", harness: "claude" },
        { name: "twice", harness: "trae" },
        { name: "  ", harness: "codex" },
        { name: "Unnamed" },
      ],
      { 4: "deepseek", 6: "trae" },
    ],
  ])("%s", (_name, given, presets, expected) => {
    expect(buildLayerHarnessMap(given, presets, harnessOf)).toEqual(expected);
  });

  it("keeps at most 15 entries keyed 1 to 15", () => {
    const all = Array.from({ length: 32 }, (_, id) => ({ id, name: "trae" }));
    const mapping = buildLayerHarnessMap(all, [], harnessOf);
    expect(Object.keys(mapping).sort((a, b) => Number(a) - Number(b))).toEqual(
      Array.from({ length: 15 }, (_, i) => String(i + 1)),
    );
  });
});
