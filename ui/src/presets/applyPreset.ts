// Applying a preset: a new keypad layer written, read back, saved and kept only when all of it worked;
// any failure after the layer was added removes it again. One undo entry removes the layer.
import {
  call_rpc,
  keymap_SetLayerBindingResponse,
  keymap_SetLayerKeyNameResponse,
  keymap_SetLayerPropsResponse,
  keymap_SetLayerSensorBindingResponse,
  type behaviors_GetBehaviorDetailsResponse,
  type keymap_BehaviorBinding,
  type keymap_Keymap,
  type keymap_Layer,
  type keymap_Request,
  type keymap_Response,
} from "../device";
import type { DoStep, EditContext } from "../keymap";
import { presetEdit, reloadKeymap, type KeymapEditTarget } from "../keymap";
import { assertWritableKeyPosition } from "../keymap";
import { LAYER_NAME_MAX_CELLS, layerNameCells } from "../keymap";
import { rpcWrite } from "../keymap";
import { keyNameOf } from "../keymap";
import { behaviorLookup, lookupBehavior, planApply, type ApplyPlan, type BehaviorLookup } from "./applyPlan";
import type { LayerPreset, PresetPlatform } from "./layerPreset";

export type PresetApplyRefusal = "failed" | "no-slot" | "unsaved" | "unsupported";

export type PresetApplyResult =
  | { ok: true; layerIndex: number; layerId: number; layerName: string }
  | { ok: false; reason: PresetApplyRefusal; skipped?: string[]; message?: string };

export interface PresetApplyDeps {
  target: KeymapEditTarget | undefined;
  keymap: keymap_Keymap | undefined;
  behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>;
  /** The undo stack's run; without one the edit runs directly. */
  run: ((step: DoStep) => Promise<void>) | undefined;
  harnessLayerName(harnessId: string): string;
  setIcons(layerId: number, icons: PresetPlatform[]): void;
  highlight(layerId: number): void;
}

async function keymapCall(target: KeymapEditTarget, request: keymap_Request): Promise<keymap_Response | undefined> {
  return (await call_rpc(target.conn, { keymap: request })).keymap;
}

async function readKeymap(target: KeymapEditTarget): Promise<keymap_Keymap> {
  const keymap = (await keymapCall(target, { getKeymap: true }))?.getKeymap;
  if (!keymap) throw new Error("Failed to read the keymap");
  return keymap;
}

const sameBinding = (held: keymap_BehaviorBinding | undefined, wanted: keymap_BehaviorBinding) =>
  held !== undefined &&
  held.behaviorId === wanted.behaviorId &&
  (held.param1 ?? 0) === (wanted.param1 ?? 0) &&
  (held.param2 ?? 0) === (wanted.param2 ?? 0);

function bindingOf(
  lookup: BehaviorLookup,
  entry: { behavior: string; param1?: number; param2?: number },
  missing: string,
) {
  const behaviorId = lookupBehavior(lookup, entry.behavior);
  if (behaviorId === undefined) throw new Error(missing + entry.behavior);
  return { behaviorId, param1: entry.param1 ?? 0, param2: entry.param2 ?? 0 };
}

async function writeUntil<T>(send: () => Promise<T>, ok: T, failure: string): Promise<void> {
  const answer = await rpcWrite(send, (result) => result === ok);
  if (answer !== ok) throw new Error(failure);
}

async function writeLayer(
  target: KeymapEditTarget,
  layer: keymap_Layer,
  plan: ApplyPlan,
  lookup: BehaviorLookup,
): Promise<void> {
  const layerId = layer.id;
  for (const key of plan.keys) {
    const binding = bindingOf(lookup, key, "Preset behavior not supported: ");
    if (sameBinding(layer.bindings[key.keyPosition], binding)) continue;
    assertWritableKeyPosition(key.keyPosition);
    await writeUntil(
      async () =>
        (await keymapCall(target, { setLayerBinding: { layerId, keyPosition: key.keyPosition, binding } }))
          ?.setLayerBinding,
      keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK,
      `Failed to bind ${key.behavior} at key ${key.keyPosition}`,
    );
  }
  for (const sensor of plan.sensorBindings) {
    const binding = bindingOf(lookup, sensor, "Preset sensor behavior not supported: ");
    if (sameBinding(layer.sensorBindings?.[sensor.sensorIndex], binding)) continue;
    await writeUntil(
      async () =>
        (await keymapCall(target, { setLayerSensorBinding: { layerId, sensorPosition: sensor.sensorIndex, binding } }))
          ?.setLayerSensorBinding,
      keymap_SetLayerSensorBindingResponse.SET_LAYER_SENSOR_BINDING_RESP_OK,
      `Failed to bind sensor ${sensor.behavior} at ${sensor.sensorIndex}`,
    );
  }
  for (const key of plan.keys) {
    const name = key.label?.trim() ?? "";
    if (name === keyNameOf(layer, key.keyPosition)) continue;
    assertWritableKeyPosition(key.keyPosition);
    await writeUntil(
      async () =>
        (await keymapCall(target, { setLayerKeyName: { layerId, keyPosition: key.keyPosition, name } }))
          ?.setLayerKeyName,
      keymap_SetLayerKeyNameResponse.SET_LAYER_KEY_NAME_RESP_OK,
      `Failed to set key name at key ${key.keyPosition}`,
    );
  }
  if (layer.name === plan.layerName && layer.deviceIcon === plan.deviceIcon) return;
  await writeUntil(
    async () =>
      (await keymapCall(target, { setLayerProps: { layerId, name: plan.layerName, deviceIcon: plan.deviceIcon } }))
        ?.setLayerProps,
    keymap_SetLayerPropsResponse.SET_LAYER_PROPS_RESP_OK,
    "Failed to update preset layer properties",
  );
}

function verifyLayer(layer: keymap_Layer | undefined, plan: ApplyPlan, lookup: BehaviorLookup): void {
  const keyMismatches = plan.keys
    .filter(
      (key) =>
        !sameBinding(layer?.bindings[key.keyPosition], bindingOf(lookup, key, "Preset behavior not supported: ")),
    )
    .map((key) => key.keyPosition);
  if (keyMismatches.length > 0)
    throw new Error(`Preset verification failed at key positions: ${keyMismatches.join(",")}`);
  const nameMismatches = plan.keys
    .filter((key) => {
      const label = key.label?.trim() ?? "";
      return label !== "" && keyNameOf(layer, key.keyPosition) !== label;
    })
    .map((key) => key.keyPosition);
  if (nameMismatches.length > 0)
    throw new Error(`Preset key-name verification failed at positions: ${nameMismatches.join(",")}`);
  const sensorMismatches = plan.sensorBindings
    .filter(
      (sensor) =>
        !sameBinding(
          layer?.sensorBindings?.[sensor.sensorIndex],
          bindingOf(lookup, sensor, "Preset sensor behavior not supported: "),
        ),
    )
    .map((sensor) => sensor.sensorIndex);
  if (sensorMismatches.length > 0)
    throw new Error(`Preset verification failed at sensor positions: ${sensorMismatches.join(",")}`);
}

async function saveLayer(target: KeymapEditTarget): Promise<void> {
  const saved = (await keymapCall(target, { saveChanges: true }))?.saveChanges;
  if (!saved || saved.err !== undefined || !saved.ok)
    throw new Error(`Failed to save preset layer: ${String(saved?.err ?? "unknown")}`);
  if ((await keymapCall(target, { checkUnsavedChanges: true }))?.checkUnsavedChanges)
    throw new Error("Preset layer was not persisted");
}

async function rollBack(target: KeymapEditTarget, layerIndex: number, context: EditContext): Promise<void> {
  try {
    const removed = (await keymapCall(target, { removeLayer: { layerIndex } }))?.removeLayer;
    if (!removed?.ok) console.error("Failed to roll back preset layer", removed?.err);
  } catch (error) {
    console.error("Failed to roll back preset layer", error);
  }
  await reloadKeymap(target, context).catch((error) =>
    console.error("Failed to re-read the keymap after a rollback", error),
  );
}

interface EditOutcome {
  layerIndex?: number;
  layerId?: number;
  message?: string;
}

/** The do step's body: resolves with the new layer's index once it is written, verified and saved. */
function applyEdit(
  target: KeymapEditTarget,
  plan: ApplyPlan,
  lookup: BehaviorLookup,
  deps: PresetApplyDeps,
  outcome: EditOutcome,
) {
  return async (context: EditContext): Promise<number | undefined> => {
    outcome.layerIndex = undefined;
    const added = (await keymapCall(target, { addLayer: {} }))?.addLayer?.ok;
    if (!added) throw new Error("Failed to add preset layer");
    const index = added.index;
    try {
      const layer = (await readKeymap(target)).layers[index];
      const layerId = added.layer?.id ?? layer?.id;
      if (layerId === undefined || !layer) throw new Error("Preset layer was not found after adding it");
      await writeLayer(target, { ...layer, id: layerId }, plan, lookup);
      verifyLayer(
        (await readKeymap(target)).layers.find((l) => l.id === layerId),
        plan,
        lookup,
      );
      await saveLayer(target);
      deps.setIcons(layerId, plan.icons);
      outcome.layerIndex = index;
      outcome.layerId = layerId;
      return index;
    } catch (error) {
      console.error("Failed to apply preset layer", error);
      outcome.message = error instanceof Error ? error.message : String(error);
      await rollBack(target, index, context);
      throw error;
    }
  };
}

const noReset = (): EditContext => ({ signal: new AbortController().signal });

async function hasUnsavedChanges(target: KeymapEditTarget): Promise<boolean | undefined> {
  try {
    return Boolean((await keymapCall(target, { checkUnsavedChanges: true }))?.checkUnsavedChanges);
  } catch (error) {
    console.error("Failed to check pending changes before preset apply", error);
    return undefined;
  }
}

export async function applyPreset(preset: LayerPreset, deps: PresetApplyDeps): Promise<PresetApplyResult> {
  const { target, keymap } = deps;
  if (!target || !keymap) return { ok: false, reason: "failed" };
  if ((keymap.availableLayers ?? 0) <= 0) return { ok: false, reason: "no-slot" };
  const unsaved = await hasUnsavedChanges(target);
  if (unsaved === undefined) return { ok: false, reason: "failed" };
  if (unsaved) return { ok: false, reason: "unsaved" };
  const lookup = behaviorLookup(deps.behaviors);
  const plan = planApply(preset, lookup, keymap.maxLayerNameLength, deps.harnessLayerName);
  if (plan.skippedSensorBehaviors.length > 0)
    console.warn(
      `Preset sensor behaviors not available on device (skipped): ${plan.skippedSensorBehaviors.join(", ")}`,
    );
  if (plan.unsupported.length > 0) return { ok: false, reason: "unsupported", skipped: plan.unsupported };
  if (layerNameCells(plan.layerName) > LAYER_NAME_MAX_CELLS)
    console.info(
      `The keypad screen shows the first ${LAYER_NAME_MAX_CELLS} cells of the layer name "${plan.layerName}"`,
    );

  const outcome: EditOutcome = {};
  const step = presetEdit(target, applyEdit(target, plan, lookup, deps, outcome));
  if (deps.run) await deps.run(step);
  else await step(noReset()).catch(() => undefined);

  const after = await readKeymap(target).catch((error: unknown) => {
    console.error("Failed to re-read the keymap after a preset apply", error);
    return undefined;
  });
  if (after) target.setKeymap(after);
  const layerIndex = outcome.layerIndex;
  if (layerIndex === undefined)
    return { ok: false, reason: "failed", ...(outcome.message ? { message: outcome.message } : {}) };
  target.selectLayer(layerIndex);
  const layerId = after?.layers[layerIndex]?.id ?? outcome.layerId ?? layerIndex;
  deps.highlight(layerId);
  return { ok: true, layerIndex, layerId, layerName: plan.layerName };
}
