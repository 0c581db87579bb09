// Writing chosen layers of a backup onto a freshly reset keypad, then proving them by reading back.
// Calls run strictly one after another; a failure leaves the backup as it was, so the user can retry.
import {
  call_rpc,
  keymap_SetLayerBindingResponse,
  keymap_SetLayerKeyNameResponse,
  keymap_SetLayerPropsResponse,
  keymap_SetLayerSensorBindingResponse,
  keymap_SetKnobSensitivityResponse,
  macro_MacroStep,
  macro_SetMacroResponse,
  type keymap_Keymap,
  type keymap_Request,
  type keymap_Response,
  type RpcConnection,
} from "../device";
import { behaviorMap, LAYER_BEHAVIORS, referencedMacroIds, SYSTEM_TOGGLE_TARGETS } from "./backupCapture";
import { selectedBackupLayers, type BackupBinding, type BackupLayer, type SettingsBackup } from "./settingsBackup";

type IdMap = Map<number, number>;

const isSystemToggle = (b: BackupBinding) => b.behavior === "tog" && SYSTEM_TOGGLE_TARGETS.includes(b.param1);

/** The binding with its layer target moved to the layer's id on this keypad. */
export function remapBinding(binding: BackupBinding, ids: IdMap): BackupBinding {
  if (!LAYER_BEHAVIORS.includes(binding.behavior) || isSystemToggle(binding)) return binding;
  const mapped = ids.get(binding.param1);
  if (mapped === undefined) throw new Error(`Layer reference ${binding.param1} is not selected for restore`);
  return { ...binding, param1: mapped };
}

async function keymapCall(conn: RpcConnection, request: keymap_Request): Promise<keymap_Response | undefined> {
  return (await call_rpc(conn, { keymap: request })).keymap;
}

async function readKeymap(conn: RpcConnection): Promise<keymap_Keymap> {
  const keymap = (await keymapCall(conn, { getKeymap: true }))?.getKeymap;
  if (!keymap) throw new Error("Could not read keyboard layers");
  return keymap;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

// Steps 5 and 6: every layer target is restored too (or is the keypad's own), every macro is in the backup.
function checkReferences(backup: SettingsBackup, selected: BackupLayer[]): number[] {
  const allowed = new Set([backup.mainLayerId, ...backup.factoryLayerIds, ...selected.map((l) => l.originalId)]);
  const macroIds: number[] = [];
  for (const layer of selected)
    for (const b of [...layer.keys, ...layer.sensors]) {
      if (LAYER_BEHAVIORS.includes(b.behavior) && !allowed.has(b.param1) && !isSystemToggle(b))
        throw new Error(`${layer.name}: referenced layer ${b.param1} was not selected`);
      macroIds.push(...referencedMacroIds([b]));
    }
  const known = new Set(backup.macros.map((m) => m.id));
  for (const id of macroIds) if (!known.has(id)) throw new Error(`Missing macro ${id}`);
  return [...new Set(macroIds)];
}

function behaviorIds(map: Map<number, string>): Map<string, number> {
  const out = new Map<string, number>();
  for (const [id, node] of map) out.set(node, id);
  return out;
}

function checkWritable(selected: BackupLayer[], ids: Map<string, number>, maxNameLength: number): void {
  for (const layer of selected) {
    for (const b of [...layer.keys, ...layer.sensors])
      if (!ids.has(b.behavior)) throw new Error(`${layer.name}: unsupported behavior ${b.behavior}`);
    if (utf8Length(layer.name) > maxNameLength)
      throw new Error(`${layer.name}: layer name is too long for this firmware`);
  }
}

async function restoreMacros(conn: RpcConnection, backup: SettingsBackup, referenced: number[]): Promise<void> {
  for (const m of backup.macros) {
    if (!referenced.includes(m.id)) continue;
    const steps = m.steps.map((s) => macro_MacroStep.fromPartial(s));
    const result = (await call_rpc(conn, { macro: { setMacro: { id: m.id, name: m.name, steps } } })).macro?.setMacro;
    if (result !== macro_SetMacroResponse.SET_MACRO_RESP_OK) throw new Error(`Could not restore macro ${m.name}`);
  }
}

async function writeLayer(
  conn: RpcConnection,
  layer: BackupLayer,
  layerId: number,
  ids: IdMap,
  behaviors: Map<string, number>,
) {
  const fail = (what: string) => new Error(`${layer.name}: ${what}`);
  const binding = (b: BackupBinding) => {
    const r = remapBinding(b, ids);
    return { behaviorId: behaviors.get(r.behavior)!, param1: r.param1, param2: r.param2 };
  };
  for (const k of layer.keys) {
    const a = await keymapCall(conn, { setLayerBinding: { layerId, keyPosition: k.position, binding: binding(k) } });
    if (a?.setLayerBinding !== keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK)
      throw fail(`failed to write key ${k.position}`);
  }
  for (const s of layer.sensors) {
    const a = await keymapCall(conn, {
      setLayerSensorBinding: { layerId, sensorPosition: s.position, binding: binding(s) },
    });
    if (a?.setLayerSensorBinding !== keymap_SetLayerSensorBindingResponse.SET_LAYER_SENSOR_BINDING_RESP_OK)
      throw fail(`failed to write knob ${s.position}`);
  }
  for (const n of layer.keyNames) {
    const a = await keymapCall(conn, { setLayerKeyName: { layerId, keyPosition: n.position, name: n.name } });
    if (a?.setLayerKeyName !== keymap_SetLayerKeyNameResponse.SET_LAYER_KEY_NAME_RESP_OK)
      throw fail(`failed to write key label ${n.position}`);
  }
  const props = await keymapCall(conn, { setLayerProps: { layerId, name: layer.name, deviceIcon: layer.deviceIcon } });
  if (props?.setLayerProps !== keymap_SetLayerPropsResponse.SET_LAYER_PROPS_RESP_OK)
    throw fail("failed to write layer name");
  if (layer.knobSensitivity !== undefined) {
    const a = await keymapCall(conn, { setKnobSensitivity: { layerId, sensitivity: layer.knobSensitivity } });
    if (a?.setKnobSensitivity !== keymap_SetKnobSensitivityResponse.SET_KNOB_SENSITIVITY_RESP_OK)
      throw fail("failed to write knob sensitivity");
  }
}

async function restoreOrder(conn: RpcConnection, selected: BackupLayer[], ids: IdMap): Promise<void> {
  for (const [p, layer] of selected.entries()) {
    const keymap = await readKeymap(conn);
    const found = keymap.layers.findIndex((l) => l.id === ids.get(layer.originalId));
    if (found < 0) throw new Error(`${layer.name}: layer disappeared during restore`);
    if (found === p + 1) continue;
    const moved = await keymapCall(conn, { moveLayer: { startIndex: found, destIndex: p + 1 } });
    if (!moved?.moveLayer?.ok) throw new Error(`${layer.name}: failed to restore layer order`);
  }
}

function sameBinding(
  b: BackupBinding,
  actual: { behaviorId: number; param1: number; param2: number } | undefined,
  behaviors: Map<string, number>,
) {
  return (
    actual !== undefined &&
    actual.behaviorId === behaviors.get(b.behavior) &&
    actual.param1 === b.param1 &&
    actual.param2 === b.param2
  );
}

function verifyLayers(
  keymap: keymap_Keymap,
  selected: BackupLayer[],
  ids: IdMap,
  behaviors: Map<string, number>,
): void {
  for (const [p, layer] of selected.entries()) {
    const id = ids.get(layer.originalId);
    const actual = keymap.layers.find((l) => l.id === id);
    const ok =
      actual !== undefined &&
      actual.name === layer.name &&
      keymap.layers[p + 1]?.id === id &&
      layer.keys.every((k) => sameBinding(remapBinding(k, ids), actual.bindings[k.position], behaviors)) &&
      layer.sensors.every((s) => sameBinding(remapBinding(s, ids), actual.sensorBindings[s.position], behaviors)) &&
      layer.keyNames.every(
        (n) => n.name === "" || actual.keyNames.find((a) => a.keyPosition === n.position)?.name === n.name,
      );
    if (!ok) throw new Error(`${layer.name}: read-back verification failed`);
  }
}

async function verifyMacros(conn: RpcConnection, backup: SettingsBackup, referenced: number[]): Promise<void> {
  if (referenced.length === 0) return;
  const list = (await call_rpc(conn, { macro: { getMacros: true } })).macro?.getMacros?.macros ?? [];
  for (const m of backup.macros) {
    if (!referenced.includes(m.id)) continue;
    const actual = list.find((a) => a.id === m.id);
    if (!actual || actual.name !== m.name || actual.steps.length !== m.steps.length)
      throw new Error(`${m.name}: macro read-back verification failed`);
  }
}

async function discardPending(conn: RpcConnection): Promise<void> {
  try {
    await keymapCall(conn, { discardChanges: true });
  } catch {
    // the keypad may be gone; the next attempt checks its layers again anyway
  }
}

export async function restoreSettingsBackup(
  conn: RpcConnection,
  backup: SettingsBackup,
  selectedIds: Iterable<number>,
  progress: (layerName: string) => void,
): Promise<void> {
  const selected = selectedBackupLayers(backup, selectedIds);
  if (selected.length === 0) return;
  if ((await keymapCall(conn, { checkUnsavedChanges: true }))?.checkUnsavedChanges)
    throw new Error("Save or discard current edits before restoring");
  const keymap = await readKeymap(conn);
  if (keymap.layers.length !== 3 || keymap.layers[1].id !== 1 || keymap.layers[2].id !== 2)
    throw new Error("Restore requires a keyboard with only its three factory layers");
  const fresh = selected.filter((l) => !backup.factoryLayerIds.includes(l.originalId));
  if ((keymap.availableLayers ?? 0) < fresh.length) throw new Error("Not enough free layer slots");
  const referenced = checkReferences(backup, selected);
  const sources = selected
    .flatMap((l) => [...l.keys, ...l.sensors])
    .flatMap((b) => (b.sourceBehaviorId === undefined ? [] : [b.sourceBehaviorId]));
  const behaviors = behaviorIds(await behaviorMap(conn, sources));
  checkWritable(selected, behaviors, keymap.maxLayerNameLength);

  // Until the save, everything written is pending on the keypad: a failure drops it again, so the
  // keypad is back to its three factory layers and a retry starts from where this one did.
  const ids: IdMap = new Map([
    [backup.mainLayerId, keymap.layers[0].id],
    [backup.factoryLayerIds[0], keymap.layers[1].id],
    [backup.factoryLayerIds[1], keymap.layers[2].id],
  ]);
  try {
    await restoreMacros(conn, backup, referenced);
    for (const layer of fresh) {
      progress(layer.name);
      const created = (await keymapCall(conn, { addLayer: {} }))?.addLayer?.ok?.layer;
      if (!created) throw new Error(`${layer.name}: could not create layer`);
      ids.set(layer.originalId, created.id);
    }
    for (const layer of selected) {
      progress(layer.name);
      await writeLayer(conn, layer, ids.get(layer.originalId)!, ids, behaviors);
    }
    await restoreOrder(conn, selected, ids);

    const saved = (await keymapCall(conn, { saveChanges: true }))?.saveChanges;
    if (!saved?.ok || saved.err !== undefined)
      throw new Error(`Keyboard rejected restored settings (${saved?.err ?? "unknown"})`);
  } catch (error) {
    await discardPending(conn);
    throw error;
  }
  if ((await keymapCall(conn, { checkUnsavedChanges: true }))?.checkUnsavedChanges)
    throw new Error("Restored settings were not persisted");
  verifyLayers(await readKeymap(conn), selected, ids, behaviors);
  await verifyMacros(conn, backup, referenced);
}
