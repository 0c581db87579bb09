// @vitest-environment node
import { execFileSync } from "node:child_process";
import { describe, expect, it } from "vitest";
import { OFFICIAL_PRESETS } from "./officialPresets";
import {
  decodeShareCode,
  encodeShareCode,
  fromBase64Url,
  SHARE_CODE_PREFIX,
  toBase64Url,
  type SharedLayer,
} from "./shareCode";

const python = (script: string, input: string) =>
  execFileSync("/usr/bin/python3", ["-c", script], { input, encoding: "utf8" });

/** A code made the way any other program would: compact JSON, URL-safe Base64, "=" removed. */
function pythonEncode(body: unknown): string {
  const script = `
import base64, json, sys
body = json.loads(sys.stdin.read())
text = json.dumps(body, separators=(",", ":"), ensure_ascii=False)
print("LVL1-" + base64.urlsafe_b64encode(text.encode("utf-8")).decode("ascii").rstrip("="), end="")`;
  return python(script, JSON.stringify(body));
}

/** The body of a code as Python reads it, with its member order. */
function pythonDecode(code: string): { members: string[]; body: Record<string, unknown> } {
  const script = `
import base64, json, sys
code = sys.stdin.read()
assert code.startswith("LVL1-")
rest = code[5:]
body = json.loads(base64.urlsafe_b64decode(rest + "=" * (-len(rest) % 4)).decode("utf-8"))
print(json.dumps({"members": list(body.keys()), "body": body}))`;
  return JSON.parse(python(script, code));
}

const codeOf = (body: unknown) => SHARE_CODE_PREFIX + toBase64Url(JSON.stringify(body));
const decoded = (code: string) => {
  const result = decodeShareCode(code);
  if (!result.ok) throw new Error(`refused: ${result.error}`);
  return result;
};

const layer: SharedLayer = {
  name: "混合 Mix",
  keys: [
    { keyPosition: 0, behavior: "kp", param1: 0x00070004, param2: 0, label: "甲 A" },
    { keyPosition: 5, behavior: "Toggle Layer", param1: 3 },
    { keyPosition: 6, behavior: "mkp", param1: 1, label: "   " },
  ],
  sensorBindings: [{ sensorIndex: 0, behavior: "enc_key_pair", param1: 0x0007004f, param2: 0x00070050 }],
  sensor: "knob",
  platform: "desktop",
  icons: ["desktop", "mobile"],
};

describe("share codes", () => {
  it("round-trip a preset's name, keys, labels, knob, sensor, platform and icons, with a new id and source", () => {
    const result = decoded(encodeShareCode(layer));
    expect(result.preset).toMatchObject({
      name: "混合 Mix",
      source: "shared",
      sensor: "knob",
      platform: "desktop",
      icons: ["desktop", "mobile"],
      sensorBindings: [{ sensorIndex: 0, behavior: "enc_key_pair", param1: 0x0007004f, param2: 0x00070050 }],
    });
    expect(result.preset.id).toMatch(/^shared-\d+$/);
    expect(result.preset.keys).toEqual([
      { keyPosition: 0, behavior: "kp", param1: 0x00070004, param2: 0, label: "甲 A", previewOnly: false },
      { keyPosition: 5, behavior: "tog", param1: 3, param2: 0, previewOnly: false },
      { keyPosition: 6, behavior: "mkp", param1: 1, param2: 0, previewOnly: false },
    ]);
    expect(result).toMatchObject({ acceptedKeys: 3, droppedKeys: 0 });
  });

  it("carry every built-in preset through a code unchanged in what a code holds", () => {
    for (const preset of OFFICIAL_PRESETS) {
      const result = decoded(encodeShareCode(preset));
      expect(result.preset.keys.map((k) => [k.keyPosition, k.behavior, k.param1, k.param2, k.label])).toEqual(
        preset.keys
          .filter((k) => k.behavior !== "")
          .map((k) => [k.keyPosition, k.behavior, k.param1, k.param2, k.label]),
      );
    }
  });

  it("are written in the compact member order that Python reads back", () => {
    const code = encodeShareCode(layer);
    expect(code).not.toMatch(/[=+/\s]/);
    const { members, body } = pythonDecode(code);
    expect(members).toEqual(["s", "n", "k", "z", "x", "p", "i"]);
    expect(body).toEqual({
      s: 1,
      n: "混合 Mix",
      k: [
        [0, "kp", 0x00070004, 0, "甲 A"],
        [5, "tog", 3, 0],
        [6, "mkp", 1, 0],
      ],
      z: [[0, "enc_key_pair", 0x0007004f, 0x00070050]],
      x: "knob",
      p: "desktop",
      i: ["desktop", "mobile"],
    });
    expect(pythonDecode(encodeShareCode({ name: "n", keys: [{ keyPosition: 1, behavior: "kp" }] })).members).toEqual([
      "s",
      "n",
      "k",
    ]);
  });

  it("made by Python decode to the same preset", () => {
    const body = {
      s: 1,
      n: "Py 层",
      k: [
        [0, "Key Press", 4, 0, " 前 "],
        [3, "kp", 40, 0],
      ],
      z: [[0, "kp", 79, 80]],
      p: "mobile",
      i: ["mobile"],
    };
    const result = decoded(pythonEncode(body));
    expect(result.preset).toMatchObject({ name: "Py 层", platform: "mobile", icons: ["mobile"] });
    expect(result.preset.keys.map((k) => [k.keyPosition, k.behavior, k.param1, k.label])).toEqual([
      [0, "kp", 4, "前"],
      [3, "kp", 40, undefined],
    ]);
    expect(result.preset.sensorBindings).toEqual([{ sensorIndex: 0, behavior: "kp", param1: 79, param2: 80 }]);
    expect(pythonEncode({ s: 1, n: layer.name, k: [[0, "kp", 0x00070004, 0, "甲 A"]] })).toBe(
      encodeShareCode({ name: layer.name, keys: [layer.keys[0]] }),
    );
  });

  it.each([
    ["the prefix without its hyphen", "LVL1" + toBase64Url('{"s":1,"n":"x","k":[[0,"kp",4,0]]}'), "prefix"],
    ["another prefix", "ZZZ1-abc", "prefix"],
    ["text that is not Base64", "LVL1-!!!not*base64", "decode"],
    ["Base64 of text that is not JSON", "LVL1-" + toBase64Url("not json"), "decode"],
    ["knob bindings that are not a list", codeOf({ s: 1, n: "x", k: [[0, "kp", 4, 0]], z: 5 }), "decode"],
    ["schema 2", codeOf({ s: 2, n: "x", k: [[0, "kp", 4, 0]] }), "shape"],
    ["no name", codeOf({ s: 1, k: [[0, "kp", 4, 0]] }), "shape"],
    ["an empty name", codeOf({ s: 1, n: "", k: [[0, "kp", 4, 0]] }), "shape"],
    ["keys that are not a list", codeOf({ s: 1, n: "x", k: {} }), "shape"],
    ["JSON that is not an object", codeOf([1, 2]), "shape"],
    ["no key", codeOf({ s: 1, n: "x", k: [] }), "empty"],
    ["only invalid keys", codeOf({ s: 1, n: "x", k: [[0, "kp!", 4, 0], "x", [300, "kp", 0, 0]] }), "empty"],
    ["a code over 20,000 characters", "LVL1-" + "A".repeat(19_996), "too-large"],
  ])("refuse %s", (_case, code, error) => {
    expect(decodeShareCode(code)).toEqual({ ok: false, error });
  });

  it("accept a code of exactly 20,000 characters, the prefix included, and refuse one more", () => {
    const body = JSON.stringify({ s: 1, n: "x", k: [[0, "kp", 4, 0]] });
    // 14,996 bytes make 19,995 Base64 characters; JSON ignores the trailing blanks.
    const codeOfBytes = (bytes: number) => SHARE_CODE_PREFIX + toBase64Url(body.padEnd(bytes, " "));
    expect(codeOfBytes(14_996)).toHaveLength(20_000);
    expect(decodeShareCode(codeOfBytes(14_996)).ok).toBe(true);
    expect(codeOfBytes(14_997)).toHaveLength(20_001);
    expect(decodeShareCode(codeOfBytes(14_997))).toEqual({ ok: false, error: "too-large" });
  });

  it("decode the same when split over lines or with blanks", () => {
    const code = encodeShareCode(layer);
    const split = `  ${code.slice(0, 10)}\n${code.slice(10, 30)} \r\n\t${code.slice(30)}  `;
    expect(decoded(split).preset.keys).toEqual(decoded(code).preset.keys);
  });

  it("clamp parameters and count dropped keys", () => {
    const keys = [
      [0, "kp", -5, 1.9],
      [1, "kp", 4294967296, "7"],
      [3, "Key Press", 0, 0],
      [5, "kp!", 4, 0],
      [6, "kp", 4, 0, 42],
    ];
    const result = decoded(codeOf({ s: 1, n: "x", k: keys }));
    expect(result.preset.keys.map((k) => [k.keyPosition, k.behavior, k.param1, k.param2, k.label])).toEqual([
      [0, "kp", 0, 1, undefined],
      [1, "kp", 4294967295, 0, undefined],
      [3, "kp", 0, 0, undefined],
      [6, "kp", 4, 0, undefined],
    ]);
    expect(result).toMatchObject({ acceptedKeys: 4, droppedKeys: 1 });
  });

  it("keep at most 128 keys", () => {
    const keys = Array.from({ length: 130 }, (_, i) => [i, "kp", 4, 0]);
    const result = decoded(codeOf({ s: 1, n: "x", k: keys }));
    expect(result.acceptedKeys).toBe(128);
    expect(result.droppedKeys).toBeGreaterThanOrEqual(2);
  });

  it("turn invalid UTF-8 into replacement characters", () => {
    expect(fromBase64Url("_w")).toBe("\ufffd");
    expect(fromBase64Url(toBase64Url("€ 层 🙂"))).toBe("€ 层 🙂");
  });
});
