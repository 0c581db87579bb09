// The one guard against writing the layer-switch keys, from every write path that exists.
import { describe, expect, it, vi } from "vitest";
import type { RpcConnection } from "../device";
import { keyBindingEdit, keyNameEdit, type KeymapEditTarget } from "./edits";
import { isLayerSwitchKeyPosition, LAYER_SWITCH_KEY_REFUSAL_TEXT } from "./layerSwitchKeys";

const noSignal = { signal: new AbortController().signal };
const binding = { behaviorId: 1, param1: 0x00070004, param2: 0 };

function unusedTarget(): KeymapEditTarget {
  // The guard refuses before anything reaches the keypad: a call on this connection would fail the test.
  const conn = new Proxy({}, { get: () => expect.unreachable("the keypad was written") }) as unknown as RpcConnection;
  return {
    conn,
    setBinding: vi.fn(),
    setSensorBinding: vi.fn(),
    setKeyName: vi.fn(),
    setLayerName: vi.fn(),
    setKeymap: vi.fn(),
    selectLayer: vi.fn(),
  };
}

describe("layer-switch keys", () => {
  it("are positions 2 and 4 only", () => {
    expect([0, 1, 2, 3, 4, 5].filter(isLayerSwitchKeyPosition)).toEqual([2, 4]);
  });

  const writes: Array<[string, (position: number) => Promise<unknown>]> = [
    [
      "key binding",
      (keyPosition) =>
        keyBindingEdit(unusedTarget(), { layerId: 1, keyPosition, binding, previous: binding })(noSignal),
    ],
    ["key name", (keyPosition) => keyNameEdit(unusedTarget(), { layerId: 1, keyPosition, name: "x" })(noSignal)],
  ];
  it.each(writes.flatMap(([path, write]) => [2, 4].map((position) => [path, position, write] as const)))(
    "the %s edit refuses position %i before writing",
    async (_path, position, write) => {
      await expect(write(position)).rejects.toThrow(LAYER_SWITCH_KEY_REFUSAL_TEXT);
    },
  );
});
