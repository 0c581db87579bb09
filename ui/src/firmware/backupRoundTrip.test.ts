// @vitest-environment node
// Capture from one simulated keypad, restore onto another in its factory state, as a firmware
// update does: over the real RPC client and the simulator on a pseudo-terminal.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { call_rpc, create_rpc_connection, type keymap_Keymap, type RpcConnection } from "../device";
import { openPtyTransport, startSimulator, type RunningSimulator } from "../device/testSupport/keypadSim";
import { captureSettingsBackup } from "./backupCapture";
import { restoreSettingsBackup } from "./backupRestore";
import type { SettingsBackup } from "./settingsBackup";

interface Keypad {
  sim: RunningSimulator;
  conn: RpcConnection;
  close: () => Promise<void>;
}

const open: Keypad[] = [];

async function keypad(args: string[] = []): Promise<Keypad> {
  const sim = await startSimulator(args);
  const transport = openPtyTransport(sim.ports[0]);
  const k = {
    sim,
    conn: create_rpc_connection(transport),
    close: async () => {
      transport.abortController.abort();
      await sim.stop();
    },
  };
  open.push(k);
  return k;
}

const keymapOf = async (conn: RpcConnection): Promise<keymap_Keymap> =>
  (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap!.getKeymap!;
const macrosOf = async (conn: RpcConnection) =>
  (await call_rpc(conn, { macro: { getMacros: true } })).macro!.getMacros!.macros;
const meta = { deviceSerial: "0aff", firmwareVersion: "2.3.1", targetFirmwareVersion: "2.4.0" };

beforeEach(() => {
  for (const level of ["debug", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});

afterEach(async () => {
  await Promise.all(open.splice(0).map((k) => k.close()));
  vi.restoreAllMocks();
});

// The user's own work on the first keypad: a renamed layer, a new key, a changed macro, all saved.
async function customise(conn: RpcConnection): Promise<void> {
  await call_rpc(conn, { keymap: { setLayerProps: { layerId: 5, name: "Agent", deviceIcon: 0 } } });
  await call_rpc(conn, {
    keymap: { setLayerBinding: { layerId: 5, keyPosition: 5, binding: { behaviorId: 4, param1: 1, param2: 0 } } },
  });
  await call_rpc(conn, { keymap: { setLayerKeyName: { layerId: 5, keyPosition: 5, name: "Hold" } } });
  await call_rpc(conn, {
    macro: { setMacro: { id: 2, name: "Ship", steps: [{ text: { text: "ship" } }, { delay: { ms: 50 } }] } },
  });
  await call_rpc(conn, { keymap: { saveChanges: true } });
}

describe("a backup carried across a firmware update", { timeout: 60_000 }, () => {
  it("captures every layer after the main one, without the layer-switch keys, with the macros they use", async () => {
    const a = await keypad();
    await customise(a.conn);
    const backup = await captureSettingsBackup(a.conn, meta);
    expect(backup.mainLayerId).toBe(0);
    expect(backup.factoryLayerIds).toEqual([1, 2]);
    expect(backup.layers.map((l) => [l.originalId, l.originalIndex, l.name])).toEqual([
      [1, 1, "Codex"],
      [2, 2, "Media"],
      [5, 3, "Agent"],
    ]);
    for (const l of backup.layers) {
      expect(l.keys.map((k) => k.position)).not.toContain(2);
      expect(l.keys.map((k) => k.position)).not.toContain(4);
      expect(l.sensors.length).toBe(1);
      expect(l.knobSensitivity).toBeTypeOf("number");
    }
    expect(backup.layers[2].sensors[0]).toMatchObject({ behavior: "enc_macro_pair", param1: 0, param2: 2 });
    expect(backup.macros.map((m) => [m.id, m.name])).toEqual([
      [0, "Deploy"],
      [2, "Ship"],
    ]);
    expect(Object.keys(backup)).toEqual([
      "schema",
      "capturedAt",
      "deviceSerial",
      "firmwareVersion",
      "targetFirmwareVersion",
      "mainLayerId",
      "factoryLayerIds",
      "layers",
      "macros",
    ]);
    expect(backup.capturedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    await a.sim.command("mark-unsaved");
    await expect(captureSettingsBackup(a.conn, meta)).rejects.toThrow("unsavedChanges");
  });

  it("restores the chosen layers in backup order, saved and read back, and survives a failed first attempt", async () => {
    const a = await keypad();
    await customise(a.conn);
    const backup = await captureSettingsBackup(a.conn, meta);
    const b = await keypad(["--layers", "3"]);
    const progress: string[] = [];

    await b.sim.command("save-result error 3");
    await expect(restoreSettingsBackup(b.conn, backup, [1, 2, 5], (n) => progress.push(n))).rejects.toThrow(
      "Keyboard rejected restored settings (3)",
    );
    // What was written is dropped again: the keypad is as the reset left it, so a retry may start.
    expect((await keymapOf(b.conn)).layers.map((l) => l.id)).toEqual([0, 1, 2]);

    await b.sim.command("save-result ok");
    progress.length = 0;
    await restoreSettingsBackup(b.conn, backup, [5, 1, 2], (n) => progress.push(n));
    expect(progress).toEqual(["Agent", "Codex", "Media", "Agent"]);
    const after = await keymapOf(b.conn);
    expect(after.layers.map((l) => l.name)).toEqual(["Base", "Codex", "Media", "Agent"]);
    const agent = after.layers[3];
    expect(agent.bindings[5]).toMatchObject({ behaviorId: 4, param1: 1 });
    expect(agent.keyNames.find((k) => k.keyPosition === 5)?.name).toBe("Hold");
    expect((await call_rpc(b.conn, { keymap: { checkUnsavedChanges: true } })).keymap!.checkUnsavedChanges).toBe(false);
    expect((await macrosOf(b.conn)).find((m) => m.id === 2)).toMatchObject({ name: "Ship" });
  });

  it("refuses before any write when the keypad or the selection cannot take the backup", async () => {
    const a = await keypad();
    const backup = await captureSettingsBackup(a.conn, meta);
    // On a keypad that was not reset: four layers.
    await expect(restoreSettingsBackup(a.conn, backup, [5], () => undefined)).rejects.toThrow(
      "Restore requires a keyboard with only its three factory layers",
    );
    const b = await keypad(["--layers", "3"]);
    const pointing = (behavior: string, param1: number): SettingsBackup => ({
      ...backup,
      layers: backup.layers.map((l) =>
        l.originalId === 5
          ? { ...l, keys: [...l.keys.filter((k) => k.position !== 6), { position: 6, behavior, param1, param2: 0 }] }
          : l,
      ),
    });
    await expect(restoreSettingsBackup(b.conn, pointing("mo", 9), [5], () => undefined)).rejects.toThrow(
      "Claude Code: referenced layer 9 was not selected",
    );
    await expect(restoreSettingsBackup(b.conn, pointing("user_macro", 3), [5], () => undefined)).rejects.toThrow(
      "Missing macro 3",
    );
    await expect(
      restoreSettingsBackup(
        b.conn,
        { ...backup, layers: backup.layers.map((l) => ({ ...l, name: "七个中文字符名" })) },
        [5],
        () => undefined,
      ),
    ).rejects.toThrow("layer name is too long for this firmware");
    expect((await keymapOf(b.conn)).layers.length).toBe(3);
    // Toggle Layer to the firmware's own Monitor layer needs no selected layer and is kept as it is.
    await restoreSettingsBackup(b.conn, pointing("tog", 11), [5], () => undefined);
    expect((await keymapOf(b.conn)).layers[1].bindings[6]).toMatchObject({ behaviorId: 6, param1: 11 });
  });

  it("makes no keypad call when no layer is chosen", async () => {
    const notAConnection = {} as RpcConnection;
    const a = await keypad();
    const backup = await captureSettingsBackup(a.conn, meta);
    await expect(restoreSettingsBackup(notAConnection, backup, [], () => undefined)).resolves.toBeUndefined();
  });
});
