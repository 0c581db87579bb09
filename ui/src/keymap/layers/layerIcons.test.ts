import { beforeEach, describe, expect, it } from "vitest";
import {
  iconKey,
  layerIcons,
  LAYER_ICONS_KEY,
  LEGACY_LAYER_ICONS_KEY,
  readIconStore,
  writeIconStore,
} from "./layerIcons";

beforeEach(() => localStorage.clear());

describe("layer icon sets", () => {
  it("reads the current store first, then the old store by layer name, else none", () => {
    localStorage.setItem(LAYER_ICONS_KEY, JSON.stringify({ "SN1:1": ["desktop"], "local:2": ["mobile"] }));
    localStorage.setItem(LEGACY_LAYER_ICONS_KEY, JSON.stringify({ Codex: ["mobile", "desktop"], Media: ["mobile"] }));
    const store = readIconStore(LAYER_ICONS_KEY);
    const legacy = readIconStore(LEGACY_LAYER_ICONS_KEY);
    const cases: Array<[string | undefined, { id: number; name: string }, string[]]> = [
      ["SN1", { id: 1, name: "Codex" }, ["desktop"]],
      ["SN1", { id: 3, name: "Codex" }, ["mobile", "desktop"]],
      ["SN2", { id: 1, name: "Other" }, []],
      [undefined, { id: 2, name: "Media" }, ["mobile"]],
      ["", { id: 2, name: "x" }, ["mobile"]],
    ];
    for (const [serial, layer, icons] of cases) expect(layerIcons(store, legacy, serial, layer)).toEqual(icons);
  });

  it("counts an unreadable value as an empty store and never writes the old key", () => {
    localStorage.setItem(LAYER_ICONS_KEY, "{not json");
    localStorage.setItem(LEGACY_LAYER_ICONS_KEY, JSON.stringify([1, 2]));
    expect(readIconStore(LAYER_ICONS_KEY)).toEqual({});
    expect(readIconStore(LEGACY_LAYER_ICONS_KEY)).toEqual({});
    writeIconStore({ [iconKey(undefined, 4)]: ["desktop"] });
    expect(JSON.parse(localStorage.getItem(LAYER_ICONS_KEY)!)).toEqual({ "local:4": ["desktop"] });
    expect(localStorage.getItem(LEGACY_LAYER_ICONS_KEY)).toBe("[1,2]");
  });

  it("drops entries that are not platform lists", () => {
    localStorage.setItem(LAYER_ICONS_KEY, JSON.stringify({ "a:1": ["mobile", "tablet", 3], "a:2": "desktop" }));
    expect(readIconStore(LAYER_ICONS_KEY)).toEqual({ "a:1": ["mobile"] });
  });
});
