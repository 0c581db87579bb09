import { expect, it } from "vitest";
import { bindingsToPresetKeys } from "./presetFromLayer";

it("a shared layer copy leaves out the layer-switch keys", () => {
  const bindings = Array.from({ length: 7 }, (_, p) => ({ behaviorId: 1, param1: 0x00070004 + p, param2: 0 }));
  const keys = bindingsToPresetKeys(
    bindings,
    () => "kp",
    () => "",
  );
  expect(keys.map((k) => k.keyPosition)).toEqual([0, 1, 3, 5, 6]);
});
