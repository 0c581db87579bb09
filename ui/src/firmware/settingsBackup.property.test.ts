// The settings backup reader against generated input: any text, any JSON and well-formed backups with
// one member replaced give a backup or null, never an exception; a generated backup reads back as
// written, also through local storage.
import fc from "fast-check";
import { afterEach, describe, expect, it } from "vitest";
import {
  parseSettingsBackup,
  pendingSettingsBackup,
  persistSettingsBackup,
  type SettingsBackup,
} from "./settingsBackup";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

afterEach(() => localStorage.clear());

const int = fc.integer({ min: -(2 ** 31), max: 2 ** 32 });
const name = fc.string({ unit: "binary", maxLength: 60 });
const binding = fc.record(
  {
    position: fc.integer({ min: 0, max: 255 }),
    behavior: fc.stringMatching(/^[A-Za-z0-9_]{1,16}$/),
    sourceBehaviorId: int,
    param1: int,
    param2: int,
  },
  { requiredKeys: ["position", "behavior", "param1", "param2"] },
);
const layer = fc.record(
  {
    originalId: int,
    originalIndex: fc.integer({ min: 1, max: 40 }),
    name,
    deviceIcon: int,
    keys: fc.array(binding, { maxLength: 8 }),
    sensors: fc.array(binding, { maxLength: 3 }),
    keyNames: fc.array(fc.record({ position: int, name }), { maxLength: 3 }),
    knobSensitivity: int,
  },
  { requiredKeys: ["originalId", "originalIndex", "name", "deviceIcon", "keys", "sensors", "keyNames"] },
);
const step = fc.oneof(
  fc.record({ text: fc.record({ text: name }) }),
  fc.record({ delay: fc.record({ ms: fc.nat() }) }),
);
const backup: fc.Arbitrary<SettingsBackup> = fc.record(
  {
    schema: fc.constant(1 as const),
    capturedAt: fc.date({ noInvalidDate: true }).map((d) => d.toISOString()),
    deviceSerial: fc.stringMatching(/^[0-9a-f]{1,16}$/),
    firmwareVersion: fc.string({ maxLength: 12 }),
    targetFirmwareVersion: fc.string({ maxLength: 12 }),
    mainLayerId: int,
    factoryLayerIds: fc.tuple(int, int),
    layers: fc.array(layer, { maxLength: 4 }),
    macros: fc.array(fc.record({ id: int, name, steps: fc.array(step, { maxLength: 4 }) }), { maxLength: 3 }),
    restoreReady: fc.boolean(),
  },
  {
    requiredKeys: [
      "schema",
      "capturedAt",
      "firmwareVersion",
      "targetFirmwareVersion",
      "mainLayerId",
      "factoryLayerIds",
      "layers",
      "macros",
    ],
  },
);

/** A backup's JSON with the member at one generated path replaced by any JSON value. */
const damaged = fc
  .tuple(backup, fc.array(fc.nat(), { minLength: 1, maxLength: 4 }), fc.jsonValue())
  .map(([b, path, value]) => {
    const root: unknown = JSON.parse(JSON.stringify(b));
    let at = root as Record<string, unknown>;
    for (const [i, step] of path.entries()) {
      const keys = Object.keys(at);
      if (keys.length === 0) break;
      const key = keys[step % keys.length];
      const next = at[key];
      if (i === path.length - 1 || typeof next !== "object" || next === null) {
        at[key] = value;
        break;
      }
      at = next as Record<string, unknown>;
    }
    return JSON.stringify(root);
  });

describe("parseSettingsBackup on generated input", () => {
  it("gives a backup or null for any text, any JSON and damaged backups", () => {
    fc.assert(
      fc.property(fc.oneof(fc.string({ unit: "binary" }), fc.json(), damaged), (text) => {
        const read = parseSettingsBackup(text);
        if (read === null) return;
        expect(read.schema).toBe(1);
        expect(Array.isArray(read.layers) && Array.isArray(read.macros)).toBe(true);
      }),
      { numRuns: 200 },
    );
  });

  it("reads a generated backup back as written, also through local storage", () => {
    fc.assert(
      fc.property(backup, (b) => {
        expect(parseSettingsBackup(JSON.stringify(b))).toEqual(b);
        persistSettingsBackup(b);
        expect(pendingSettingsBackup(b.deviceSerial)).toEqual(b);
      }),
      { numRuns: 75 },
    );
  });
});
