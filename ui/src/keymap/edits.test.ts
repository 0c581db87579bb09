// @vitest-environment node
// Each edit and its inverse against the keypad simulator, through the edit history.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { call_rpc, create_rpc_connection, type keymap_Keymap, type RpcConnection } from "../device";
import { openPtyTransport, startSimulator, type RunningSimulator } from "../device/testSupport/keypadSim";
import { EditHistory, type DoStep } from "./editHistory";
import {
  addLayerEdit,
  BASE_LAYER_REMOVAL_TEXT,
  keyBindingEdit,
  keyNameEdit,
  moveLayerEdit,
  removeLayerEdit,
  renameLayerEdit,
  sensorBindingEdit,
  type KeymapEditTarget,
} from "./edits";

const KP = 1;
const KEY_PAIR = 12;
const kbd = (usage: number) => (0x07 << 16) | usage;
const consumer = (usage: number) => (0x0c << 16) | usage;

let sim: RunningSimulator;
let transport: ReturnType<typeof openPtyTransport>;
let conn: RpcConnection;
let history: EditHistory;
let errors: string[];
let selected: number[];

async function keymap(): Promise<keymap_Keymap> {
  return (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap!.getKeymap!;
}

function target(): KeymapEditTarget {
  return {
    conn,
    setBinding: () => undefined,
    setSensorBinding: () => undefined,
    setKeyName: () => undefined,
    setLayerName: () => undefined,
    setKeymap: () => undefined,
    selectLayer: (index) => void selected.push(index),
  };
}

beforeEach(async () => {
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  sim = await startSimulator();
  transport = openPtyTransport(sim.ports[0]);
  conn = create_rpc_connection(transport);
  errors = [];
  selected = [];
  history = new EditHistory((e) => errors.push((e as Error).message));
});

afterEach(async () => {
  transport.abortController.abort();
  await sim.stop();
  vi.restoreAllMocks();
});

/** Runs the edit, then undo, then redo, reading the keymap after each. */
async function roundTrip(edit: DoStep, read: (k: keymap_Keymap) => unknown) {
  const before = read(await keymap());
  await history.run(edit);
  const done = read(await keymap());
  await history.undo();
  const undone = read(await keymap());
  await history.redo();
  const redone = read(await keymap());
  expect(errors).toEqual([]);
  return { before, done, undone, redone };
}

const layerById = (k: keymap_Keymap, id: number) => k.layers.find((l) => l.id === id)!;

// Every test starts a simulator process; a busy machine needs more than the default time for it.
describe("edits and their inverses on the keypad", { timeout: 30_000 }, () => {
  // Each edit is built from the keypad's current keymap, as the editor builds it from its copy.
  it.each([
    [
      "a key binding",
      (k: keymap_Keymap) =>
        keyBindingEdit(target(), {
          layerId: 5,
          keyPosition: 0,
          binding: { behaviorId: KP, param1: kbd(0x05), param2: 0 },
          previous: () => layerById(k, 5).bindings[0],
        }),
      (k: keymap_Keymap) => layerById(k, 5).bindings[0],
    ],
    [
      "a knob binding",
      (k: keymap_Keymap) =>
        sensorBindingEdit(target(), {
          layerId: 1,
          sensorPosition: 0,
          binding: { behaviorId: KEY_PAIR, param1: consumer(0xb5), param2: consumer(0xb6) },
          previous: () => layerById(k, 1).sensorBindings[0],
        }),
      (k: keymap_Keymap) => layerById(k, 1).sensorBindings[0],
    ],
    [
      "a key name",
      (k: keymap_Keymap) =>
        keyNameEdit(target(), {
          layerId: 2,
          keyPosition: 5,
          name: "Run",
          previous: () => layerById(k, 2).keyNames.find((n) => n.keyPosition === 5)?.name ?? "",
        }),
      (k: keymap_Keymap) => layerById(k, 2).keyNames.find((n) => n.keyPosition === 5)?.name ?? "",
    ],
    [
      "a layer name",
      (k: keymap_Keymap) => renameLayerEdit(target(), { layerId: 2, name: "Renamed", previous: layerById(k, 2).name }),
      (k: keymap_Keymap) => layerById(k, 2).name,
    ],
    [
      "a layer move",
      () => moveLayerEdit(target(), { startIndex: 1, destIndex: 3 }),
      (k: keymap_Keymap) => k.layers.map((l) => l.id).join(","),
    ],
  ] as const)("%s is undone and redone", async (_what, make, read) => {
    const r = await roundTrip(make(await keymap()), read);
    expect(r.done).not.toEqual(r.before);
    expect(r.undone).toEqual(r.before);
    expect(r.redone).toEqual(r.done);
  });

  // Once the edited layer is gone from the keypad, it refuses the undo's write.
  it.each([
    [
      "a knob binding",
      (t: KeymapEditTarget) =>
        sensorBindingEdit(t, {
          layerId: 1,
          sensorPosition: 0,
          binding: { behaviorId: KEY_PAIR, param1: consumer(0xb5), param2: consumer(0xb6) },
          previous: () => ({ behaviorId: KEY_PAIR, param1: consumer(0xe9), param2: consumer(0xea) }),
        }),
    ],
    [
      "a key name",
      (t: KeymapEditTarget) => keyNameEdit(t, { layerId: 1, keyPosition: 5, name: "Run", previous: () => "Old" }),
    ],
  ] as const)("a refused undo of %s leaves the held keymap as it was", async (_what, make) => {
    const changes: string[] = [];
    const recording: KeymapEditTarget = {
      ...target(),
      setSensorBinding: () => void changes.push("knob"),
      setKeyName: () => void changes.push("name"),
    };
    await history.run(make(recording));
    expect(changes).toHaveLength(1);
    const index = (await keymap()).layers.findIndex((l) => l.id === 1);
    expect(
      (await call_rpc(conn, { keymap: { removeLayer: { layerIndex: index } } })).keymap?.removeLayer?.ok,
    ).toBeTruthy();

    await history.undo();
    expect(changes).toHaveLength(1);
    expect(errors).toEqual([]);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });
  });

  it("an added layer is removed by undo and added again by redo, whose undo removes the new index", async () => {
    const count = async () => (await keymap()).layers.length;
    const start = await count();
    await history.run(addLayerEdit(target()));
    expect(await count()).toBe(start + 1);
    expect(selected).toEqual([start]);
    await history.undo();
    expect(await count()).toBe(start);
    await history.redo();
    expect(await count()).toBe(start + 1);
    await history.undo();
    expect(await count()).toBe(start);
    expect(errors).toEqual([]);
  });

  it("a removed layer comes back at its index with its id", async () => {
    const ids = async () => (await keymap()).layers.map((l) => l.id);
    const start = await ids();
    await history.run(removeLayerEdit(target(), { layerId: start[1], layerIndex: 1 }));
    expect(await ids()).toEqual(start.filter((_, i) => i !== 1));
    await history.undo();
    expect(await ids()).toEqual(start);
    expect(selected).toEqual([1]);
    expect(errors).toEqual([]);
  });

  it("refuses to remove the base layer without asking the keypad", async () => {
    const requestsBefore = conn.current_request;
    await history.run(removeLayerEdit(target(), { layerId: 0, layerIndex: 0 }));
    expect(errors).toEqual([BASE_LAYER_REMOVAL_TEXT]);
    expect(conn.current_request).toBe(requestsBefore);
    expect((await keymap()).layers[0].id).toBe(0);
  });

  it("a binding the keypad refuses fails the edit and records nothing", async () => {
    await history.run(
      keyBindingEdit(target(), {
        layerId: 5,
        keyPosition: 0,
        binding: { behaviorId: 99, param1: 0, param2: 0 },
        previous: () => ({ behaviorId: 0, param1: 0, param2: 0 }),
      }),
    );
    expect(errors).toEqual(["Failed to set binding"]);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: false });
  });
});
