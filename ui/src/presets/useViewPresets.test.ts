import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { LayerPreset } from "./layerPreset";
import { OFFICIAL_PRESETS } from "./officialPresets";
import { useViewPresets } from "./useViewPresets";

const STORE_PRESET = {
  ...OFFICIAL_PRESETS[0],
  id: "harness-trae-store",
  name: "Night Shift",
  harness: "trae",
} as LayerPreset;

async function settle(load: () => Promise<LayerPreset[]>) {
  const hook = renderHook(() => useViewPresets(load));
  await act(async () => {
    await load().catch(() => undefined);
  });
  return hook;
}

describe("the keymap view's preset list", () => {
  it.each([
    ["a store list replaces the built-in one unmerged", async () => [STORE_PRESET], [STORE_PRESET]],
    ["an empty store list keeps the built-in one", async () => [], OFFICIAL_PRESETS],
    ["a failed load keeps the built-in one", () => Promise.reject(new Error("offline")), OFFICIAL_PRESETS],
  ])("%s", async (_name, load, expected) => {
    const hook = await settle(load as () => Promise<LayerPreset[]>);
    expect(hook.result.current).toEqual(expected);
  });
});
