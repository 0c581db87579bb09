// @vitest-environment node
// The preset validator against generated outside values: any JSON, and objects shaped like presets
// with members of any kind, give nothing or a preset of the documented shape.
import fc from "fast-check";
import { describe, it } from "vitest";
import { validateLayerPreset } from "./layerPreset";
import { expectPresetShape } from "./testSupport/presetShape";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

const anyMember = fc.oneof(fc.jsonValue({ maxDepth: 2 }), fc.string({ unit: "binary", maxLength: 80 }));
const keyLike = fc.record(
  {
    keyPosition: fc.oneof(fc.integer({ min: -2, max: 260 }), anyMember),
    behavior: fc.oneof(fc.constantFrom("kp", "Toggle Layer", " 按键对 ", "bt", "a/b.c-d_e", ""), anyMember),
    param1: fc.oneof(fc.double(), fc.integer(), anyMember),
    param2: fc.oneof(fc.double(), anyMember),
    label: anyMember,
    behaviorNode: anyMember,
    behaviorLabel: anyMember,
    previewOnly: fc.oneof(fc.boolean(), anyMember),
  },
  { requiredKeys: [] },
);
const presetLike = fc.record(
  {
    schema: fc.oneof(fc.constant(1), anyMember),
    id: fc.oneof(fc.string({ unit: "binary", maxLength: 80 }), anyMember),
    name: fc.oneof(fc.string({ unit: "binary", maxLength: 80 }), anyMember),
    source: fc.oneof(fc.constantFrom("official", "builtin", "shared", "evil"), anyMember),
    keys: fc.oneof(fc.array(fc.oneof(keyLike, anyMember), { maxLength: 140 }), anyMember),
    sensorBindings: fc.oneof(
      fc.array(fc.record({ sensorIndex: fc.integer({ min: -1, max: 33 }), behavior: anyMember, param1: anyMember })),
      anyMember,
    ),
    tags: fc.oneof(fc.array(anyMember, { maxLength: 20 }), anyMember),
    sensor: anyMember,
    platform: fc.oneof(fc.constantFrom("mobile", "desktop"), anyMember),
    icons: fc.oneof(fc.array(fc.constantFrom("mobile", "desktop", "tv")), anyMember),
    note: anyMember,
    harness: anyMember,
  },
  { requiredKeys: ["schema", "id", "name", "keys"] },
);

describe("validateLayerPreset on generated input", () => {
  it("gives nothing or a preset of the documented shape, for any JSON and any preset-like object", () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), presetLike), (raw) => {
        const preset = validateLayerPreset(raw);
        if (preset === undefined) return;
        expectPresetShape(preset);
      }),
      { numRuns: 200 },
    );
  });
});
