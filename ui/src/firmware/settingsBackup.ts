// The keypad's own settings kept on this computer while its firmware is replaced: the backup's
// format, its strict reading, its place in local storage and the file the user can keep.
import type { macro_MacroStep } from "../device";

export const BACKUP_SCHEMA = 1;
export const FACTORY_LAYER_IDS: [number, number] = [1, 2];
const STORAGE_PREFIX = "lv.pendingSettingsRecoveryBackup.v1";
const MAX_TEXT = 250_000;
const MAX_LAYERS = 32;
const MAX_MACROS = 64;
const MAX_KEYS = 128;
const MAX_SENSORS = 32;
const MAX_STEPS = 128;
const MAX_NAME = 128;
const DOWNLOAD_RELEASE_MS = 1000;

export interface BackupBinding {
  position: number;
  behavior: string;
  sourceBehaviorId?: number;
  param1: number;
  param2: number;
}

export interface BackupKeyName {
  position: number;
  name: string;
}

export interface BackupLayer {
  originalId: number;
  originalIndex: number;
  name: string;
  deviceIcon: number;
  keys: BackupBinding[];
  sensors: BackupBinding[];
  keyNames: BackupKeyName[];
  knobSensitivity?: number;
}

export interface BackupMacro {
  id: number;
  name: string;
  steps: macro_MacroStep[];
}

export interface SettingsBackup {
  schema: 1;
  capturedAt: string;
  deviceSerial?: string;
  firmwareVersion: string;
  targetFirmwareVersion: string;
  mainLayerId: number;
  factoryLayerIds: [number, number];
  layers: BackupLayer[];
  macros: BackupMacro[];
  restoreReady?: boolean;
}

export function backupStorageKey(serial: string | undefined): string {
  return `${STORAGE_PREFIX}.${serial || "unknown"}`;
}

// ---- strict reading ----

type Json = Record<string, unknown>;
const isObject = (v: unknown): v is Json => typeof v === "object" && v !== null && !Array.isArray(v);
const isInt = (v: unknown): v is number => Number.isInteger(v);
const isText = (v: unknown, max = Infinity): v is string => typeof v === "string" && v.length <= max;
const isList = (v: unknown, max: number): v is unknown[] => Array.isArray(v) && v.length <= max;
const NODE_NAME = /^[A-Za-z0-9_]+$/;

function isBinding(v: unknown): boolean {
  if (!isObject(v)) return false;
  return (
    isInt(v.position) &&
    v.position >= 0 &&
    v.position <= 255 &&
    typeof v.behavior === "string" &&
    NODE_NAME.test(v.behavior) &&
    (v.sourceBehaviorId === undefined || isInt(v.sourceBehaviorId)) &&
    isInt(v.param1) &&
    isInt(v.param2)
  );
}

function isKeyName(v: unknown): boolean {
  return isObject(v) && isInt(v.position) && isText(v.name, MAX_NAME);
}

function isLayer(v: unknown): boolean {
  if (!isObject(v)) return false;
  return (
    isInt(v.originalId) &&
    isInt(v.originalIndex) &&
    v.originalIndex >= 1 &&
    isText(v.name, MAX_NAME) &&
    isInt(v.deviceIcon) &&
    isList(v.keys, MAX_KEYS) &&
    v.keys.every(isBinding) &&
    isList(v.sensors, MAX_SENSORS) &&
    v.sensors.every(isBinding) &&
    isList(v.keyNames, MAX_KEYS) &&
    v.keyNames.every(isKeyName)
  );
}

function isMacro(v: unknown): boolean {
  return isObject(v) && isInt(v.id) && isText(v.name, MAX_NAME) && isList(v.steps, MAX_STEPS);
}

/** The backup in `text`, or null for anything that is not a well-formed schema 1 backup. */
export function parseSettingsBackup(text: string | null | undefined): SettingsBackup | null {
  if (!text || text.length > MAX_TEXT) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(v) || v.schema !== BACKUP_SCHEMA || !isInt(v.mainLayerId)) return null;
  if (!Array.isArray(v.factoryLayerIds) || v.factoryLayerIds.length !== 2 || !v.factoryLayerIds.every(isInt))
    return null;
  if (!isList(v.layers, MAX_LAYERS) || !isList(v.macros, MAX_MACROS)) return null;
  if (!isText(v.capturedAt) || (v.deviceSerial !== undefined && !isText(v.deviceSerial))) return null;
  if (!v.layers.every(isLayer) || !v.macros.every(isMacro)) return null;
  return v as unknown as SettingsBackup;
}

// ---- local storage ----

/** Stores the backup under its keypad's serial and proves it can be read back unchanged. */
export function persistSettingsBackup(backup: SettingsBackup): void {
  const text = JSON.stringify(backup);
  if (parseSettingsBackup(text) === null) throw new Error("Invalid backup data");
  const key = backupStorageKey(backup.deviceSerial);
  let stored: string | null = null;
  try {
    localStorage.setItem(key, text);
    stored = localStorage.getItem(key);
  } catch {
    stored = null;
  }
  if (stored !== text) throw new Error("Backup could not be verified on this computer");
}

export function pendingSettingsBackup(serial: string | undefined): SettingsBackup | null {
  try {
    return parseSettingsBackup(localStorage.getItem(backupStorageKey(serial)));
  } catch {
    return null;
  }
}

export function markSettingsBackupReady(ready: boolean, serial: string | undefined): void {
  const backup = pendingSettingsBackup(serial);
  if (!backup) return;
  persistSettingsBackup({ ...backup, restoreReady: ready });
}

export function discardSettingsBackup(serial: string | undefined): void {
  const key = backupStorageKey(serial);
  let left: string | null = "";
  try {
    localStorage.removeItem(key);
    left = localStorage.getItem(key);
  } catch {
    left = "";
  }
  if (left !== null) throw new Error("Backup could not be removed from this computer");
}

// ---- the file ----

export function backupFileName(backup: SettingsBackup): string {
  return `lumivorne-layers-${backup.deviceSerial || "keyboard"}-${backup.capturedAt.slice(0, 10)}.json`;
}

/** Offers the backup as a file; the desktop shell saves it in the user's download folder. */
export function downloadSettingsBackup(backup: SettingsBackup): void {
  const blob = new Blob([JSON.stringify(backup, null, 2)], { type: "application/json" });
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = backupFileName(backup);
  link.rel = "noopener";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
}

export function selectedBackupLayers(backup: SettingsBackup, selected: Iterable<number>): BackupLayer[] {
  const ids = new Set(selected);
  return backup.layers.filter((l) => ids.has(l.originalId)).sort((a, b) => a.originalIndex - b.originalIndex);
}
