import { describe, expect, it } from "vitest";
import { isHarnessPreset, presetHarnessId, validateLayerPreset, type LayerPreset } from "./layerPreset";

const key = { keyPosition: 0, behavior: "kp", param1: 4, param2: 0 };
const base = { schema: 1, id: "p", name: "P", keys: [key] };
const long = (n: number, c = "a") => c.repeat(n);

describe("validateLayerPreset", () => {
  const accepted: Array<[string, unknown, Partial<LayerPreset>]> = [
    [
      "a minimal preset, with the default source",
      base,
      { schema: 1, id: "p", name: "P", source: "official", keys: [{ ...key, previewOnly: false }] },
    ],
    ["a known source", { ...base, source: "builtin" }, { source: "builtin" }],
    ["an unknown source replaced by the default", { ...base, source: "evil" }, { source: "official" }],
    [
      "the id and name cut to 64, the name trimmed",
      { ...base, id: long(70), name: `  ${long(70, "n")}  ` },
      { id: long(64), name: long(64, "n") },
    ],
    [
      "tags: texts only, the first 16, each cut to 32",
      { ...base, tags: [1, long(40), ...Array(20).fill("t")] },
      { tags: [long(32), ...Array(15).fill("t")] },
    ],
    ["an empty tag list stays", { ...base, tags: [] }, { tags: [] }],
    [
      "icons: known ones only, the first 2",
      { ...base, icons: ["tv", "mobile", "desktop", "mobile"] },
      { icons: ["mobile", "desktop"] },
    ],
    ["the note trimmed and cut to 200", { ...base, note: `  ${long(250)}` }, { note: long(200) }],
    ["the agent trimmed and cut to 32", { ...base, harness: `  ${long(40)} ` }, { harness: long(32) }],
    [
      "key positions 2 and 4 like any other",
      { ...base, keys: [2, 4, 255].map((keyPosition) => ({ ...key, keyPosition })) },
      {},
    ],
    ["a behaviour name of any script", { ...base, keys: [{ ...key, behavior: " 按键对 " }] }, {}],
    [
      "a preview-only key without a behaviour",
      { ...base, keys: [key, { keyPosition: 2, previewOnly: true, label: " 切层 " }] },
      {},
    ],
    [
      "only a knob binding",
      { ...base, keys: [], sensorBindings: [{ sensorIndex: 31, behavior: "kp", param1: 1 }] },
      { keys: [] },
    ],
  ];
  it.each(accepted)("accepts %s", (_case, raw, expected) => {
    expect(validateLayerPreset(raw)).toMatchObject(expected);
  });

  it("produces the members in their order and drops unknown ones", () => {
    const raw = {
      evil: "<script>",
      harness: "h",
      note: "n",
      icons: ["mobile"],
      platform: "mobile",
      keys: [key],
      sensorBindings: [{ sensorIndex: 0, behavior: "kp" }],
      sensor: "s",
      tags: ["t"],
      source: "shared",
      name: "N",
      id: "i",
      schema: 1,
    };
    expect(Object.keys(validateLayerPreset(raw)!)).toEqual([
      "schema",
      "id",
      "name",
      "source",
      "tags",
      "sensor",
      "sensorBindings",
      "keys",
      "platform",
      "icons",
      "note",
      "harness",
    ]);
  });

  it("keeps the key entries' own members, cut, and marks preview-only only for exactly true", () => {
    const preset = validateLayerPreset({
      ...base,
      keys: [
        {
          keyPosition: 1,
          behavior: "Key Press",
          param1: 4,
          behaviorNode: long(70),
          behaviorLabel: 5,
          label: ` ${long(70)}`,
          previewOnly: "true",
          extra: 1,
        },
        { keyPosition: 2, previewOnly: true },
      ],
    });
    expect(preset?.keys).toEqual([
      {
        keyPosition: 1,
        behavior: "kp",
        param1: 4,
        param2: 0,
        behaviorNode: long(64),
        label: ` ${long(63)}`,
        previewOnly: false,
      },
      { keyPosition: 2, behavior: "", param1: 0, param2: 0, previewOnly: true },
    ]);
  });

  it.each([
    ["-5", -5, 0],
    ["1.9", 1.9, 1],
    ["2^32", 4294967296, 4294967295],
    ["a text", "7", 0],
    ["infinity", Infinity, 0],
    ["NaN", NaN, 0],
  ])("holds the parameter %s as %i", (_case, param1, expected) => {
    expect(validateLayerPreset({ ...base, keys: [{ ...key, param1 }] })?.keys[0].param1).toBe(expected);
  });

  const refused: Array<[string, unknown]> = [
    ["null", null],
    ["a list", [base]],
    ["a text", "preset"],
    ["schema 2", { ...base, schema: 2 }],
    ["schema as text", { ...base, schema: "1" }],
    ["an empty id", { ...base, id: "" }],
    ["an id that is not a text", { ...base, id: 5 }],
    ["a blank name", { ...base, name: "   " }],
    ["no keys and no knob bindings", { ...base, keys: [] }],
    ["keys that are not a list", { ...base, keys: { 0: key } }],
    [
      "only invalid keys",
      {
        ...base,
        keys: [
          null,
          5,
          { ...key, keyPosition: 256 },
          { ...key, keyPosition: 1.5 },
          { ...key, keyPosition: -1 },
          { ...key, behavior: "kp!" },
          { ...key, behavior: "" },
          { ...key, behavior: long(65) },
          { ...key, behavior: 1 },
        ],
      },
    ],
    ["a key beyond the first 128", { ...base, keys: [...Array(128).fill(null), key] }],
    [
      "only invalid knob bindings",
      {
        ...base,
        keys: [],
        sensorBindings: [{ sensorIndex: 32, behavior: "kp" }, { sensorIndex: 0, behavior: "<b>" }, { sensorIndex: 0 }],
      },
    ],
    [
      "a knob binding beyond the first 32",
      { ...base, keys: [], sensorBindings: [...Array(32).fill(null), { sensorIndex: 0, behavior: "kp" }] },
    ],
  ];
  it.each(refused)("refuses %s", (_case, raw) => {
    expect(validateLayerPreset(raw)).toBeUndefined();
  });

  it("drops a wrong platform, an empty icon list and an empty agent", () => {
    const preset = validateLayerPreset({ ...base, platform: "tv", icons: ["tv"], harness: "  " })!;
    expect(["platform", "icons", "harness"].filter((member) => member in preset)).toEqual([]);
  });
});

describe("agent presets", () => {
  const preset = (fields: Partial<LayerPreset>) => validateLayerPreset({ ...base, ...fields })!;
  it.each([
    ["a harness tag and an id harness-Codex", preset({ tags: [" Harness "], id: "harness-Codex" }), true, "codex"],
    ["the agent field", preset({ harness: " Claude " }), true, "claude"],
    ["the id alone", preset({ id: "harness-codex" }), false, undefined],
    [
      "a harness tag with an id of other characters",
      preset({ tags: ["harness"], id: "harness-co_dex" }),
      true,
      undefined,
    ],
    ["neither", preset({ tags: ["media"] }), false, undefined],
  ])("%s", (_case, p, isAgent, id) => {
    expect(isHarnessPreset(p)).toBe(isAgent);
    expect(presetHarnessId(p)).toBe(id);
  });
});
