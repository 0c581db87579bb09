// @vitest-environment node
// Share codes against generated input: any text, any JSON behind the prefix and any bytes behind it
// give a preset of the documented shape or one of the decoder's own faults; a generated layer comes
// back from its code as it went in.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { toBehaviorNode } from "../keymap";
import { decodeShareCode, encodeShareCode, SHARE_CODE_PREFIX, toBase64Url, type SharedLayer } from "./shareCode";
import { expectPresetShape } from "./testSupport/presetShape";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

const FAULTS = ["prefix", "too-large", "shape", "empty", "decode"];

const base64Url = (bytes: Uint8Array) =>
  btoa(String.fromCharCode(...bytes))
    .replace(/\+/g, "-")
    .replace(/\//g, "_")
    .replace(/=+$/, "");

const anyCode = fc.oneof(
  fc.string({ unit: "binary", maxLength: 200 }),
  fc.jsonValue().map((body) => SHARE_CODE_PREFIX + toBase64Url(JSON.stringify(body) ?? "")),
  fc.uint8Array({ maxLength: 200 }).map((bytes) => SHARE_CODE_PREFIX + base64Url(bytes)),
  fc
    .record({
      s: fc.oneof(fc.constant(1), fc.jsonValue()),
      n: fc.oneof(fc.string({ maxLength: 70 }), fc.jsonValue()),
      k: fc.array(fc.oneof(fc.array(fc.jsonValue(), { maxLength: 6 }), fc.jsonValue()), { maxLength: 10 }),
      z: fc.oneof(fc.array(fc.array(fc.jsonValue(), { maxLength: 5 }), { maxLength: 4 }), fc.jsonValue()),
      x: fc.jsonValue(),
      p: fc.oneof(fc.constantFrom("mobile", "desktop"), fc.jsonValue()),
      i: fc.jsonValue(),
    })
    .map((body) => SHARE_CODE_PREFIX + toBase64Url(JSON.stringify(body))),
);

// Texts as a code carries them: not empty, trimmed, at most 64 code units, no lone surrogate.
const heldText = fc
  .string({ unit: "binary", minLength: 1, maxLength: 40 })
  .map((t) => t.trim())
  .filter((t) => t !== "" && t.length <= 64);
const behavior = fc.oneof(
  fc.constantFrom("kp", "mkp", "Toggle Layer", "tog", "bt", "enc_key_pair", "按键对"),
  fc.stringMatching(/^[a-z][a-z0-9_]{0,20}$/),
);
const param = fc.integer({ min: 0, max: 4294967295 });
const platform = fc.constantFrom("mobile" as const, "desktop" as const);
const sharedLayer: fc.Arbitrary<SharedLayer> = fc.record(
  {
    name: heldText,
    keys: fc.array(
      fc.record(
        { keyPosition: fc.integer({ min: 0, max: 255 }), behavior, param1: param, param2: param, label: heldText },
        { requiredKeys: ["keyPosition", "behavior"] },
      ),
      { minLength: 1, maxLength: 20 },
    ),
    sensorBindings: fc.array(
      fc.record({ sensorIndex: fc.integer({ min: 0, max: 31 }), behavior, param1: param, param2: param }),
      { maxLength: 4 },
    ),
    sensor: heldText,
    platform,
    icons: fc.uniqueArray(platform, { minLength: 1, maxLength: 2 }),
  },
  { requiredKeys: ["name", "keys"] },
);

describe("share codes on generated input", () => {
  it("give a preset of the documented shape or the decoder's own fault, never an exception", () => {
    fc.assert(
      fc.property(anyCode, (code) => {
        const result = decodeShareCode(code);
        if (result.ok) {
          expectPresetShape(result.preset);
          expect(result.acceptedKeys).toBe(result.preset.keys.length);
          expect(result.droppedKeys).toBeGreaterThanOrEqual(0);
        } else {
          expect(FAULTS).toContain(result.error);
        }
      }),
      { numRuns: 200 },
    );
  });

  it("refuse a code over the length limit before reading it", () => {
    const code = SHARE_CODE_PREFIX + "A".repeat(20_000);
    expect(decodeShareCode(code)).toEqual({ ok: false, error: "too-large" });
  });

  it("bring a generated layer back as it went in", () => {
    fc.assert(
      fc.property(sharedLayer, (layer) => {
        const result = decodeShareCode(encodeShareCode(layer), () => 7);
        expect(result.ok).toBe(true);
        if (!result.ok) return;
        expect(result.preset).toEqual({
          schema: 1,
          id: "shared-7",
          name: layer.name,
          source: "shared",
          ...(layer.sensor ? { sensor: layer.sensor } : {}),
          ...(layer.sensorBindings?.length
            ? {
                sensorBindings: layer.sensorBindings.map((b) => ({
                  sensorIndex: b.sensorIndex,
                  behavior: toBehaviorNode(b.behavior),
                  param1: b.param1 ?? 0,
                  param2: b.param2 ?? 0,
                })),
              }
            : {}),
          keys: layer.keys.map((k) => ({
            keyPosition: k.keyPosition,
            behavior: toBehaviorNode(k.behavior),
            param1: k.param1 ?? 0,
            param2: k.param2 ?? 0,
            ...(k.label ? { label: k.label } : {}),
            previewOnly: false,
          })),
          ...(layer.platform ? { platform: layer.platform } : {}),
          ...(layer.icons ? { icons: layer.icons } : {}),
        });
        expect(result).toMatchObject({ acceptedKeys: layer.keys.length, droppedKeys: 0 });
      }),
      { numRuns: 100 },
    );
  });
});
