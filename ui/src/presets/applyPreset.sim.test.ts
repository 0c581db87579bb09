// @vitest-environment node
// Applying presets to the keypad simulator over its pseudo-terminal, through the editor's undo stack.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  call_rpc,
  create_rpc_connection,
  type behaviors_GetBehaviorDetailsResponse,
  type keymap_Keymap,
  type RpcConnection,
} from "../device";
import { openPtyTransport, startSimulator, type RunningSimulator } from "../device/testSupport/keypadSim";
import { EditHistory } from "../keymap";
import type { KeymapEditTarget } from "../keymap";
import { harnessLayerName } from "../monitor";
import { applyPreset, type PresetApplyDeps } from "./applyPreset";
import { validateLayerPreset, type LayerPreset } from "./layerPreset";
import { OFFICIAL_PRESETS } from "./officialPresets";
import { decodeShareCode, encodeShareCode } from "./shareCode";

vi.setConfig({ testTimeout: 30_000 });

interface SimLayer {
  id: number;
  name: string;
  deviceIcon: number;
  bindings: number[][];
  keyNames: Record<string, string>;
  sensorBindings: number[][];
}
interface SimState {
  unsaved: boolean;
  layers: SimLayer[];
}

let sim: RunningSimulator | undefined;
let transport: ReturnType<typeof openPtyTransport> | undefined;

afterEach(async () => {
  transport?.abortController.abort();
  transport = undefined;
  await sim?.stop();
  sim = undefined;
  vi.restoreAllMocks();
});

async function readBehaviors(conn: RpcConnection) {
  const ids =
    (await call_rpc(conn, { behaviors: { listAllBehaviors: true } })).behaviors?.listAllBehaviors?.behaviors ?? [];
  const behaviors = new Map<number, behaviors_GetBehaviorDetailsResponse>();
  for (const behaviorId of ids) {
    const details = (await call_rpc(conn, { behaviors: { getBehaviorDetails: { behaviorId } } })).behaviors
      ?.getBehaviorDetails;
    if (details) behaviors.set(behaviorId, details);
  }
  return behaviors;
}

/** The editor around a simulated keypad: its held keymap, the undo stack and what the apply touched. */
async function editorOn(args: string[] = []) {
  for (const level of ["debug", "info", "warn", "error"] as const)
    vi.spyOn(console, level).mockImplementation(() => undefined);
  sim = await startSimulator(args);
  transport = openPtyTransport(sim.ports[0]);
  const conn = create_rpc_connection(transport);
  let keymap: keymap_Keymap | undefined = (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap?.getKeymap;
  const reported: unknown[] = [];
  const history = new EditHistory((error) => reported.push(error));
  const icons = new Map<number, string[]>();
  const highlighted: number[] = [];
  let selected = 0;
  const target: KeymapEditTarget = {
    conn,
    setBinding: () => undefined,
    setSensorBinding: () => undefined,
    setKeyName: () => undefined,
    setLayerName: () => undefined,
    setKeymap: (next) => (keymap = next),
    selectLayer: (index) => (selected = index),
    readAgain: () => undefined,
  };
  const behaviors = await readBehaviors(conn);
  const deps = (): PresetApplyDeps => ({
    target,
    keymap,
    behaviors,
    run: history.run,
    harnessLayerName,
    setIcons: (layerId, platforms) => icons.set(layerId, platforms),
    highlight: (layerId) => highlighted.push(layerId),
  });
  const state = async () => (await sim!.dump()) as SimState;
  return {
    apply: (preset: LayerPreset) => applyPreset(preset, deps()),
    history,
    reported,
    icons,
    highlighted,
    state,
    selected: () => selected,
    keymap: () => keymap,
    hold: (held: keymap_Keymap) => (keymap = held),
  };
}

const byId = (id: string) => OFFICIAL_PRESETS.find((preset) => preset.id === id)!;
// The agent presets toggle layer 11: a keypad with twelve layers has one of that id.
const WITH_LAYER_11 = ["--layers", "12"];
const KP = 1;
const TOG = 6;
const KEY_PAIR = 12;

describe("applying a preset to a keypad", () => {
  it("makes a built-in agent preset a new, verified and saved layer, and undo removes it", async () => {
    const editor = await editorOn(WITH_LAYER_11);
    const before = await editor.state();
    const result = await editor.apply(byId("harness-workbuddy"));
    const after = await editor.state();
    const index = before.layers.length;

    expect(result).toEqual({ ok: true, layerIndex: index, layerId: after.layers[index].id, layerName: "WorkBuddy" });
    expect(after.unsaved).toBe(false);
    const layer = after.layers[index];
    expect(layer).toMatchObject({
      name: "WorkBuddy",
      deviceIcon: 1,
      keyNames: { 0: "语音", 1: "删除", 3: "发送", 5: "换行", 6: "监控" },
    });
    expect([0, 1, 3, 5, 6].map((p) => layer.bindings[p])).toEqual([
      [KP, 0x01070007, 0],
      [KP, 0x0007002a, 0],
      [KP, 0x00070028, 0],
      [KP, 0x02070028, 0],
      [TOG, 11, 0],
    ]);
    expect(layer.sensorBindings[0]).toEqual([KEY_PAIR, 0x0007004f, 0x00070050]);
    // The layer-switch keys keep what a new layer has, as every key the preset leaves alone.
    expect([2, 4].map((p) => layer.bindings[p])).toEqual([layer.bindings[7], layer.bindings[7]]);
    expect(editor.icons.get(layer.id)).toEqual(["desktop"]);
    expect(editor.selected()).toBe(index);
    expect(editor.highlighted).toEqual([layer.id]);
    expect(editor.keymap()?.layers).toHaveLength(index + 1);
    expect(editor.history.getSnapshot().canUndo).toBe(true);

    await editor.history.undo();
    expect((await editor.state()).layers.map((l) => l.id)).toEqual(before.layers.map((l) => l.id));
    expect(editor.reported).toEqual([]);
  });

  it("leaves no new layer behind when the keypad reads back another value than it accepted", async () => {
    const editor = await editorOn([...WITH_LAYER_11, "--misstore-binding", "2"]);
    const before = await editor.state();
    const result = await editor.apply(byId("harness-codex"));
    expect(result).toEqual({ ok: false, reason: "failed", message: "Preset verification failed at key positions: 1" });
    expect((await editor.state()).layers.map((l) => l.id)).toEqual(before.layers.map((l) => l.id));
    expect(editor.keymap()?.layers).toHaveLength(before.layers.length);
    expect(editor.history.getSnapshot().canUndo).toBe(false);
    expect(editor.reported).toHaveLength(1);
  });

  it("rolls back a save that leaves the changes pending", async () => {
    const editor = await editorOn(WITH_LAYER_11);
    await sim!.command("save-result pending");
    const before = await editor.state();
    const result = await editor.apply(byId("harness-codex"));
    expect(result).toMatchObject({ ok: false, reason: "failed", message: "Preset layer was not persisted" });
    expect((await editor.state()).layers).toHaveLength(before.layers.length);
  });

  it("applies a share code's preset", async () => {
    const editor = await editorOn();
    const code = encodeShareCode({
      name: "分享",
      keys: [{ keyPosition: 0, behavior: "Key Press", param1: 0x00070004, label: "A" }],
      platform: "mobile",
      icons: ["mobile"],
    });
    const imported = decodeShareCode(code);
    if (!imported.ok) throw new Error(imported.error);
    const result = await editor.apply(imported.preset);
    expect(result).toMatchObject({ ok: true, layerName: "分享" });
    const layer = (await editor.state()).layers.at(-1)!;
    expect(layer).toMatchObject({ name: "分享", deviceIcon: 0, keyNames: { 0: "A" } });
    expect(layer.bindings[0]).toEqual([KP, 0x00070004, 0]);
  });

  it.each([
    ["unsupported key behaviours", byId("music"), { ok: false, reason: "unsupported", skipped: ["mkp"] }],
    [
      "unsupported behaviours, as the preset writes them",
      validateLayerPreset({
        schema: 1,
        id: "x",
        name: "x",
        keys: [
          { keyPosition: 0, behavior: "Key Press" },
          { keyPosition: 1, behavior: "td camera" },
          { keyPosition: 3, behavior: "td camera" },
        ],
      })!,
      { ok: false, reason: "unsupported", skipped: ["td camera"] },
    ],
  ])("refuses %s before writing", async (_case, preset, expected) => {
    const editor = await editorOn();
    const before = await editor.state();
    expect(await editor.apply(preset)).toEqual(expected);
    expect(await editor.state()).toEqual(before);
  });

  it("refuses while the keypad has unsaved changes, and when it has no free layer", async () => {
    const editor = await editorOn();
    await sim!.command("mark-unsaved");
    const marked = await editor.state();
    expect(await editor.apply(byId("harness-codex"))).toEqual({ ok: false, reason: "unsaved" });
    expect(await editor.state()).toEqual(marked);

    editor.hold({ ...editor.keymap()!, availableLayers: 0 });
    expect(await editor.apply(byId("harness-codex"))).toEqual({ ok: false, reason: "no-slot" });
    expect(await editor.state()).toEqual(marked);
  });

  it("applies a preset without the knob binding the keypad lacks", async () => {
    const editor = await editorOn();
    const preset = validateLayerPreset({
      schema: 1,
      id: "knob",
      name: "Knob",
      keys: [{ keyPosition: 0, behavior: "kp", param1: 0x00070004 }],
      sensorBindings: [{ sensorIndex: 0, behavior: "enc_cam_mode" }],
    })!;
    expect(await editor.apply(preset)).toMatchObject({ ok: true });
    const layer = (await editor.state()).layers.at(-1)!;
    expect(layer.name).toBe("Knob");
    expect(layer.bindings[0]).toEqual([KP, 0x00070004, 0]);
    expect(console.warn).toHaveBeenCalledWith(
      "Preset sensor behaviors not available on device (skipped): enc_cam_mode",
    );
  });
});
