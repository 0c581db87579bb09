// The backup's strict reading, its storage with read-back, and its file name.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  backupFileName,
  backupStorageKey,
  discardSettingsBackup,
  markSettingsBackupReady,
  parseSettingsBackup,
  pendingSettingsBackup,
  persistSettingsBackup,
  selectedBackupLayers,
  type BackupLayer,
  type SettingsBackup,
} from "./settingsBackup";

function layer(over: Partial<BackupLayer> = {}): BackupLayer {
  return {
    originalId: 5,
    originalIndex: 1,
    name: "Claude Code",
    deviceIcon: 1,
    keys: [{ position: 0, behavior: "kp", sourceBehaviorId: 1, param1: 0x70028, param2: 0 }],
    sensors: [{ position: 0, behavior: "enc_macro_pair", param1: 0, param2: 2 }],
    keyNames: [{ position: 0, name: "Yes" }],
    ...over,
  };
}

function backup(over: Partial<SettingsBackup> = {}): SettingsBackup {
  return {
    schema: 1,
    capturedAt: "2025-03-01T08:09:10.123Z",
    deviceSerial: "0aff",
    firmwareVersion: "2.3.1",
    targetFirmwareVersion: "2.4.0",
    mainLayerId: 0,
    factoryLayerIds: [1, 2],
    layers: [layer()],
    macros: [{ id: 2, name: "Deploy", steps: [{ text: { text: "ship it" } }] }],
    ...over,
  };
}

const text = (v: unknown) => JSON.stringify(v);
const withLayer = (over: Record<string, unknown>) => text(backup({ layers: [{ ...layer(), ...over } as BackupLayer] }));
const withKey = (over: Record<string, unknown>) => withLayer({ keys: [{ ...layer().keys[0], ...over }] });

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("parseSettingsBackup", () => {
  it("accepts a well-formed backup unchanged, whatever the members it does not examine hold", () => {
    const b = backup({ restoreReady: true, layers: [layer({ knobSensitivity: 7 })] });
    expect(parseSettingsBackup(text(b))).toEqual(b);
    expect(
      parseSettingsBackup(text({ ...b, firmwareVersion: 3, macros: [{ id: 1, name: "x", steps: ["anything"] }] })),
    ).not.toBeNull();
  });

  it.each([
    ["no text", ""],
    ["250,001 characters", text(backup()).padEnd(250_001, " ")],
    ["not JSON", "{schema:1"],
    ["an array", "[1]"],
    ["schema 2", text(backup({ schema: 2 as 1 }))],
    ["a main layer id that is not an integer", text(backup({ mainLayerId: 0.5 }))],
    ["three factory layer ids", text({ ...backup(), factoryLayerIds: [1, 2, 3] })],
    ["33 layers", text(backup({ layers: Array.from({ length: 33 }, () => layer()) }))],
    ["65 macros", text(backup({ macros: Array.from({ length: 65 }, (_, id) => ({ id, name: "m", steps: [] })) }))],
    ["a capture time that is not text", text({ ...backup(), capturedAt: 5 })],
    ["a serial that is not text", text({ ...backup(), deviceSerial: 10 })],
    ["a layer that is missing", text({ ...backup(), layers: [null] })],
    ["an original index of 0", withLayer({ originalIndex: 0 })],
    ["a layer name of 129 characters", withLayer({ name: "x".repeat(129) })],
    ["129 keys", withLayer({ keys: Array.from({ length: 129 }, () => layer().keys[0]) })],
    ["33 knob bindings", withLayer({ sensors: Array.from({ length: 33 }, () => layer().sensors[0]) })],
    ["a key name that is not text", withLayer({ keyNames: [{ position: 1, name: 7 }] })],
    ["a binding at position 256", withKey({ position: 256 })],
    ["a behaviour name with a hyphen", withKey({ behavior: "key-press" })],
    ["a source behaviour id that is not an integer", withKey({ sourceBehaviorId: "1" })],
    ["a parameter that is not an integer", withKey({ param2: null })],
    [
      "a macro with 129 steps",
      text(backup({ macros: [{ id: 1, name: "m", steps: Array.from({ length: 129 }, () => ({})) }] })),
    ],
  ])("refuses %s", (_, input) => {
    expect(parseSettingsBackup(input)).toBeNull();
  });
});

describe("the stored backup", () => {
  it("is kept under the keypad's serial, or under unknown", () => {
    expect(backupStorageKey("0aff")).toBe("lv.pendingSettingsRecoveryBackup.v1.0aff");
    expect(backupStorageKey(undefined)).toBe("lv.pendingSettingsRecoveryBackup.v1.unknown");
    persistSettingsBackup(backup());
    expect(localStorage.getItem("lv.pendingSettingsRecoveryBackup.v1.0aff")).toBe(text(backup()));
    expect(pendingSettingsBackup("0aff")).toEqual(backup());
    expect(pendingSettingsBackup("beef")).toBeNull();
  });

  it("refuses to store what it could not read again, and says when the read-back differs", () => {
    expect(() => persistSettingsBackup(backup({ schema: 3 as 1 }))).toThrow("Invalid backup data");
    vi.spyOn(Storage.prototype, "getItem").mockReturnValue("{}");
    expect(() => persistSettingsBackup(backup())).toThrow("Backup could not be verified on this computer");
  });

  it("is marked ready and not ready, and removed only by a discard", () => {
    markSettingsBackupReady(true, "0aff"); // nothing stored: nothing happens
    expect(localStorage.length).toBe(0);
    persistSettingsBackup(backup());
    markSettingsBackupReady(true, "0aff");
    expect(pendingSettingsBackup("0aff")?.restoreReady).toBe(true);
    markSettingsBackupReady(false, "0aff");
    expect(pendingSettingsBackup("0aff")?.restoreReady).toBe(false);
    discardSettingsBackup("0aff");
    expect(pendingSettingsBackup("0aff")).toBeNull();
    persistSettingsBackup(backup());
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => undefined);
    expect(() => discardSettingsBackup("0aff")).toThrow("Backup could not be removed from this computer");
  });
});

describe("choosing and naming", () => {
  it("names the file after the serial, or keyboard, and the capture date", () => {
    expect(backupFileName(backup())).toBe("lumivorne-layers-0aff-2025-03-01.json");
    expect(backupFileName(backup({ deviceSerial: undefined }))).toBe("lumivorne-layers-keyboard-2025-03-01.json");
  });

  it("gives the selected layers in the keypad's order", () => {
    const b = backup({
      layers: [
        layer({ originalId: 9, originalIndex: 3 }),
        layer({ originalId: 1, originalIndex: 1 }),
        layer({ originalId: 2, originalIndex: 2 }),
      ],
    });
    expect(selectedBackupLayers(b, [9, 1]).map((l) => l.originalId)).toEqual([1, 9]);
    expect(selectedBackupLayers(b, [])).toEqual([]);
  });
});
