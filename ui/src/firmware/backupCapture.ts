// Reading the keypad's settings into a backup over RPC, one call at a time.
import { call_rpc, type keymap_BehaviorBinding, type RpcConnection } from "../device";
import { isLayerSwitchKeyPosition, toBehaviorNode } from "../keymap";
import {
  BACKUP_SCHEMA,
  FACTORY_LAYER_IDS,
  type BackupBinding,
  type BackupLayer,
  type BackupMacro,
  type SettingsBackup,
} from "./settingsBackup";

/** Behaviours whose first parameter is a layer id. */
export const LAYER_BEHAVIORS = ["to", "mo", "tog", "lt", "sl"];
/** The firmware's own Menu and Monitor layers: Toggle Layer targets that are never listed layers. */
export const SYSTEM_TOGGLE_TARGETS = [10, 11];

export type BehaviorMap = Map<number, string>;

export interface CaptureMeta {
  deviceSerial?: string;
  firmwareVersion: string;
  targetFirmwareVersion: string;
}

/** Behaviour id to firmware node name, for every listed behaviour and the extra ids asked for. */
export async function behaviorMap(conn: RpcConnection, extraIds: Iterable<number>): Promise<BehaviorMap> {
  const listed =
    (await call_rpc(conn, { behaviors: { listAllBehaviors: true } })).behaviors?.listAllBehaviors?.behaviors ?? [];
  if (listed.length === 0) throw new Error("Could not read keyboard behaviors");
  const listedSet = new Set(listed);
  const map: BehaviorMap = new Map();
  for (const id of new Set([...listed, ...extraIds])) {
    try {
      const details = (await call_rpc(conn, { behaviors: { getBehaviorDetails: { behaviorId: id } } })).behaviors
        ?.getBehaviorDetails;
      if (details) map.set(details.id, toBehaviorNode(details.identifier || details.displayName));
    } catch (error) {
      if (listedSet.has(id)) throw error;
    }
  }
  if (map.size === 0) throw new Error("Could not read keyboard behavior details");
  return map;
}

export function captureBindings(
  bindings: readonly (keymap_BehaviorBinding | undefined)[],
  map: BehaviorMap,
  skipLayerSwitch: boolean,
): BackupBinding[] {
  const out: BackupBinding[] = [];
  bindings.forEach((binding, position) => {
    if (skipLayerSwitch && isLayerSwitchKeyPosition(position)) return;
    if (!binding || binding.behaviorId === undefined) return;
    if (binding.behaviorId === 0 && !map.has(0)) return;
    const behavior = map.get(binding.behaviorId);
    if (behavior === undefined) throw new Error(`Unknown behavior ${binding.behaviorId} at position ${position}`);
    out.push({
      position,
      behavior,
      sourceBehaviorId: binding.behaviorId,
      param1: binding.param1 ?? 0,
      param2: binding.param2 ?? 0,
    });
  });
  return out;
}

/** The macro ids that bindings use: a user macro's first parameter, both parameters of a macro pair. */
export function referencedMacroIds(bindings: readonly BackupBinding[]): number[] {
  const ids: number[] = [];
  for (const b of bindings) {
    if (b.behavior === "user_macro") ids.push(b.param1);
    else if (b.behavior === "enc_macro_pair") ids.push(b.param1, b.param2);
  }
  return [...new Set(ids)];
}

async function sensitivities(conn: RpcConnection): Promise<number[] | undefined> {
  try {
    return (await call_rpc(conn, { keymap: { getKnobSensitivity: {} } })).keymap?.getKnobSensitivity?.sensitivities;
  } catch {
    return undefined;
  }
}

async function referencedMacros(conn: RpcConnection, ids: number[]): Promise<BackupMacro[]> {
  if (ids.length === 0) return [];
  const list = (await call_rpc(conn, { macro: { getMacros: true } })).macro?.getMacros?.macros;
  if (!list) throw new Error("Could not back up referenced macros");
  const wanted = new Set(ids);
  const kept = list.filter((m) => wanted.has(m.id)).map((m) => ({ id: m.id, name: m.name, steps: m.steps }));
  if (kept.length < wanted.size) throw new Error("A referenced macro could not be read");
  return kept;
}

export async function captureSettingsBackup(conn: RpcConnection, meta: CaptureMeta): Promise<SettingsBackup> {
  if ((await call_rpc(conn, { keymap: { checkUnsavedChanges: true } })).keymap?.checkUnsavedChanges)
    throw new Error("unsavedChanges");
  const keymap = (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap?.getKeymap;
  if (!keymap || keymap.layers.length === 0) throw new Error("Could not read keyboard layers");
  const custom = keymap.layers.slice(1);
  const knobIds = custom.flatMap((l) => l.sensorBindings.map((b) => b.behaviorId)).filter((id) => id !== 0);
  const map = await behaviorMap(conn, knobIds);
  const levels = await sensitivities(conn);

  const layers: BackupLayer[] = custom.map((layer, i) => {
    const entry: BackupLayer = {
      originalId: layer.id,
      originalIndex: i + 1,
      name: layer.name,
      deviceIcon: layer.deviceIcon,
      keys: captureBindings(layer.bindings, map, true),
      sensors: captureBindings(layer.sensorBindings, map, false),
      keyNames: layer.keyNames
        .filter((k) => !isLayerSwitchKeyPosition(k.keyPosition))
        .map((k) => ({ position: k.keyPosition, name: k.name })),
    };
    const level = levels?.[layer.id];
    if (level !== undefined) entry.knobSensitivity = level;
    return entry;
  });
  const macros = await referencedMacros(conn, referencedMacroIds(layers.flatMap((l) => [...l.keys, ...l.sensors])));

  const backup: SettingsBackup = { schema: BACKUP_SCHEMA, capturedAt: new Date().toISOString() } as SettingsBackup;
  if (meta.deviceSerial !== undefined) backup.deviceSerial = meta.deviceSerial;
  Object.assign(backup, {
    firmwareVersion: meta.firmwareVersion,
    targetFirmwareVersion: meta.targetFirmwareVersion,
    mainLayerId: keymap.layers[0].id,
    factoryLayerIds: [...FACTORY_LAYER_IDS],
    layers,
    macros,
  });
  return backup;
}
