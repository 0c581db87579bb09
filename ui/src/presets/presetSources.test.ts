import { afterEach, describe, expect, it, vi } from "vitest";
import { describePresetBinding, formatKeyCount } from "./describeBinding";
import { IMPORTED_PRESETS_KEY, readImportedPresets, withImported, writeImportedPresets } from "./importedPresets";
import { validateLayerPreset, type LayerPreset } from "./layerPreset";
import { mapLimited } from "./mapLimited";
import { OFFICIAL_PRESETS } from "./officialPresets";
import { groupPresets, mergePresets, passesFilter } from "./presetList";
import { loadOfficialPresetsFromOss, type PresetTexts } from "./remotePresets";
import { riskyBehaviors } from "./riskyBehaviors";

const remote = (fields: Record<string, unknown>): LayerPreset =>
  validateLayerPreset({ schema: 1, keys: [{ keyPosition: 0, behavior: "kp", param1: 4 }], ...fields })!;

describe("the built-in presets", () => {
  it("are the ten, in their order, valid as they are, with icons of their platform", () => {
    expect(OFFICIAL_PRESETS.map((p) => p.id)).toEqual([
      "music",
      "reading",
      "camera",
      "douyin",
      "chatgpt-ios",
      "video",
      "ppt",
      "music-2",
      "harness-codex",
      "harness-workbuddy",
    ]);
    for (const preset of OFFICIAL_PRESETS) {
      expect(validateLayerPreset(preset)).toEqual(preset);
      expect(preset.icons).toEqual([preset.platform]);
      expect(preset.keys.filter((k) => k.behavior !== "").every((k) => k.param2 === 0)).toBe(true);
    }
  });

  it("show the layer-switch keys 2 and 4 as preview-only in the first eight", () => {
    OFFICIAL_PRESETS.forEach((preset, index) => {
      const switches = preset.keys.filter((k) => k.previewOnly);
      expect(switches.map((k) => [k.keyPosition, k.label, k.behavior])).toEqual(
        index < 8
          ? [
              [2, "切层", ""],
              [4, "切层", ""],
            ]
          : [],
      );
    });
  });

  it("hold the listed bindings", () => {
    const byId = Object.fromEntries(OFFICIAL_PRESETS.map((p) => [p.id, p]));
    expect(byId["harness-codex"].keys.map((k) => [k.keyPosition, k.behavior, k.param1, k.label])).toEqual([
      [0, "kp", 0x03070007, "语音"],
      [1, "kp", 0x0007002a, "删除"],
      [3, "kp", 0x00070028, "发送"],
      [5, "kp", 0x02070028, "换行"],
      [6, "tog", 11, "监控"],
    ]);
    expect(byId["harness-workbuddy"]).toMatchObject({
      harness: "workbuddy",
      tags: ["harness", "desktop"],
      sensorBindings: [{ sensorIndex: 0, behavior: "enc_key_pair", param1: 0x0007004f, param2: 0x00070050 }],
    });
    expect(byId.camera.keys.filter((k) => k.behavior === "mmv").map((k) => k.param1)).toEqual([4255645696, 39321600]);
    expect(byId.reading.keys.find((k) => k.keyPosition === 3)).toMatchObject({
      behavior: "drag_left_back",
      behaviorLabel: "主控",
    });
    expect(byId["chatgpt-ios"].keys.map((k) => k.keyPosition)).toEqual([0, 1, 2, 3, 4]);
  });
});

describe("merging, filtering and grouping", () => {
  it("replaces a built-in preset by id keeping its name, adds new ones after, then forces names", () => {
    const merged = mergePresets([
      remote({ id: "music", name: "Other" }),
      remote({ id: "harness-claude", name: "Claude Code", harness: "claude" }),
      remote({ id: "new", name: "New" }),
    ]);
    expect(merged.map((p) => p.id)).toEqual([...OFFICIAL_PRESETS.map((p) => p.id), "harness-claude", "new"]);
    expect(merged[0]).toMatchObject({ name: "网易云", keys: [{ keyPosition: 0, behavior: "kp" }] });
    expect(merged.find((p) => p.id === "harness-claude")?.name).toBe("Claude");
    expect(merged.find((p) => p.id === "new")?.name).toBe("New");
  });

  it.each([
    [{ icons: ["mobile", "desktop"] }, ["all", "mobile", "desktop"]],
    [{ platform: "desktop" }, ["all", "desktop"]],
    [{ platform: "desktop", icons: ["mobile"] }, ["all", "mobile"]],
    [{}, ["all"]],
  ])("filters %j into %j", (fields, passing) => {
    const preset = remote({ id: "x", name: "x", ...fields });
    expect((["all", "mobile", "desktop"] as const).filter((filter) => passesFilter(preset, filter))).toEqual(passing);
  });

  it("groups the agent presets apart", () => {
    const { harness, others } = groupPresets(OFFICIAL_PRESETS);
    expect(harness.map((p) => p.id)).toEqual(["harness-codex", "harness-workbuddy"]);
    expect(others).toHaveLength(8);
  });
});

describe("loading the remote presets", () => {
  const file = (id: string, name = id) =>
    JSON.stringify({ schema: 1, id, name, keys: [{ keyPosition: 0, behavior: "kp", param1: 4 }] });

  function store(files: Record<string, string>, index: unknown) {
    let inFlight = 0;
    let most = 0;
    const waiting: Array<() => void> = [];
    const texts: PresetTexts = {
      index: async () => JSON.stringify(index),
      file: (name) =>
        new Promise((resolve, reject) => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          waiting.push(() => {
            inFlight -= 1;
            if (name in files) resolve(files[name]);
            else reject(new Error("HTTP 404"));
          });
        }),
    };
    /** Answers every pending request, round after round, until the load settles. */
    const drain = async (load: Promise<unknown>) => {
      let settled = false;
      void load.then(
        () => (settled = true),
        () => (settled = true),
      );
      while (!settled) {
        await new Promise((r) => setTimeout(r, 0));
        waiting.splice(0).forEach((answer) => answer());
      }
    };
    return { texts, drain, most: () => most };
  }

  it("reads the index's files in index order, never more than 4 at once", async () => {
    const ids = Array.from({ length: 9 }, (_, i) => `p${i}`);
    const s = store(Object.fromEntries(ids.map((id) => [`${id}.json`, file(id)])), {
      presets: ids.map((id) => ({ id })),
      extra: 1,
    });
    const load = loadOfficialPresetsFromOss(s.texts);
    await s.drain(load);
    expect((await load).map((p) => [p.id, p.source])).toEqual(ids.map((id) => [id, "official"]));
    expect(s.most()).toBe(4);
  });

  it.each([
    ["an empty index", { presets: [] }, {}, "empty index"],
    ["an index without presets", {}, {}, "empty index"],
    [
      "a file name with ..",
      { presets: [{ id: "a" }, { id: "b", file: "x/../b.json" }] },
      { "a.json": file("a") },
      "bad preset file",
    ],
    ["a file name with other characters", { presets: [{ id: "a", file: "a b.json" }] }, {}, "bad preset file"],
    ["an entry without id or file", { presets: [{}] }, {}, "bad preset file"],
    [
      "a file that fails validation",
      { presets: [{ id: "a" }, { id: "b" }] },
      { "a.json": file("a"), "b.json": '{"schema":1,"id":"b"}' },
      "bad preset schema",
    ],
    ["a missing file", { presets: [{ id: "a", file: "sub/a.json" }] }, {}, "HTTP 404"],
  ])("fails as a whole on %s", async (_case, index, files, error) => {
    const s = store(files as Record<string, string>, index);
    const load = loadOfficialPresetsFromOss(s.texts);
    await s.drain(load);
    await expect(load).rejects.toThrow(error);
  });

  it("starts no further file once one failed", async () => {
    const started: number[] = [];
    await expect(
      mapLimited([0, 1, 2, 3, 4, 5], 2, async (n) => {
        started.push(n);
        if (n === 1) throw new Error("stop");
        return n;
      }),
    ).rejects.toThrow("stop");
    expect(started).toEqual([0, 1, 2]);
  });
});

describe("imported presets in local storage", () => {
  afterEach(() => localStorage.clear());

  it("are read back validated, newest first, dropping invalid entries", () => {
    const a = remote({ id: "a", name: "A", source: "shared" });
    const b = remote({ id: "b", name: "B", source: "shared" });
    writeImportedPresets(withImported(withImported([], a), b));
    const stored = JSON.parse(localStorage.getItem(IMPORTED_PRESETS_KEY)!);
    localStorage.setItem(IMPORTED_PRESETS_KEY, JSON.stringify([...stored, { schema: 1, id: "bad" }, "x"]));
    expect(readImportedPresets().map((p) => p.id)).toEqual(["b", "a"]);
    expect(withImported(readImportedPresets(), { ...a, name: "A2" }).map((p) => p.name)).toEqual(["A2", "B"]);
  });

  it.each(["not json", "{}", "5"])("read %j as none", (text) => {
    localStorage.setItem(IMPORTED_PRESETS_KEY, text);
    expect(readImportedPresets()).toEqual([]);
  });

  it("ignore a storage that refuses writes", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const full = {
      setItem: () => {
        throw new Error("quota");
      },
    } as unknown as Storage;
    expect(() => writeImportedPresets([], full)).not.toThrow();
    warn.mockRestore();
  });
});

describe("preview texts", () => {
  it.each([
    [{ behavior: "kp", param1: 0x000c00cd }, "播放/暂停", "⏯️"],
    [{ behavior: "kp", param1: 0x03070007 }, "kp", "kp"],
    [{ behavior: "mo", param1: 2 }, "临时层 2", "Momentary Layer 2"],
    [{ behavior: "to" }, "切层到 0", "To Layer 0"],
    [{ behavior: "tog", param1: 11 }, "切层开关 11", "Toggle Layer 11"],
    [{ behavior: "sl", param1: 1 }, "粘滞层 1", "Sticky Layer 1"],
    [{ behavior: "user_macro", param1: 0 }, "用户宏 1", "Macro 1"],
    [{ behavior: "mkp", param1: 1 }, "鼠标按键", "Mouse Key Press"],
    [{ behavior: "mmv" }, "鼠标移动", "Mouse Move"],
    [{ behavior: "msc" }, "鼠标滚动", "Mouse Scroll"],
    [{ behavior: "trans" }, "透明", "Transparent"],
    [{ behavior: "none" }, "无", "None"],
    [{ behavior: "td_camera" }, "td_camera", "td_camera"],
  ])("describe %j", (key, zh, en) => {
    expect(describePresetBinding(key, "zh")).toBe(zh);
    expect(describePresetBinding(key, "en")).toBe(en);
  });

  it("count keys in Chinese numerals from one to ten", () => {
    expect([1, 5, 10, 11, 0].map((n) => formatKeyCount(n, "zh"))).toEqual(["一", "五", "十", "11", "0"]);
    expect(formatKeyCount(5, "en")).toBe("5");
  });
});

describe("risky behaviours", () => {
  it("are the reset, bootloader and Bluetooth behaviours a preset writes, by any of their names", () => {
    const keys = [
      { keyPosition: 0, behavior: "Bootloader" },
      { keyPosition: 1, behavior: "sys_reset" },
      { keyPosition: 3, behavior: "bootloader" },
      { keyPosition: 5, behavior: "kp" },
    ];
    expect(
      riskyBehaviors(remote({ id: "r", name: "r", keys, sensorBindings: [{ sensorIndex: 0, behavior: "Bluetooth" }] })),
    ).toEqual(["bootloader", "sys_reset", "bt"]);
    expect(OFFICIAL_PRESETS.flatMap(riskyBehaviors)).toEqual([]);
  });
});
