// Every keymap edit that can be undone, as a do step that resolves with its undo step.
import {
  call_rpc,
  keymap_SetLayerBindingResponse,
  keymap_SetLayerKeyNameResponse,
  keymap_SetLayerPropsResponse,
  keymap_SetLayerSensorBindingResponse,
  type keymap_BehaviorBinding,
  type keymap_Keymap,
  type keymap_Request,
  type keymap_Response,
  type RpcConnection,
} from "../device";
import type { DoStep, EditContext, UndoStep } from "./editHistory";
import { assertWritableKeyPosition } from "./layerSwitchKeys";

/** Layer 0 is the firmware's base layer; it cannot be removed. */
export const BASE_LAYER_ID = 0;
export const BASE_LAYER_REMOVAL_TEXT = "主控层不可删除";
/** Icon code written with a layer name: no icon. */
export const NO_DEVICE_ICON = 3;

/** How an edit reaches the editor's copy of the keymap. Updates are skipped once a reset made them stale. */
export interface KeymapEditTarget {
  conn: RpcConnection;
  setBinding(layerId: number, keyPosition: number, binding: keymap_BehaviorBinding): void;
  setSensorBinding(layerId: number, sensorPosition: number, binding: keymap_BehaviorBinding): void;
  setKeyName(layerId: number, keyPosition: number, name: string): void;
  setLayerName(layerId: number, name: string): void;
  setKeymap(keymap: keymap_Keymap): void;
  selectLayer(index: number): void;
}

async function keymapCall(target: KeymapEditTarget, request: keymap_Request): Promise<keymap_Response | undefined> {
  const answer = await call_rpc(target.conn, { keymap: request });
  return answer.keymap;
}

function whenCurrent(context: EditContext, update: () => void): void {
  if (!context.signal.aborted) update();
}

const codeText = (code: unknown) => String(code ?? "unknown");

export async function reloadKeymap(target: KeymapEditTarget, context: EditContext): Promise<void> {
  const keymap = (await keymapCall(target, { getKeymap: true }))?.getKeymap;
  if (!keymap) throw new Error("Failed to read the keymap");
  whenCurrent(context, () => target.setKeymap(keymap));
}

/**
 * What an edit replaces is read when its step runs, not when it was asked for: edits queued behind each
 * other each replace what the one before them put in place.
 */
type InPlace<T> = () => T;

export function keyBindingEdit(
  target: KeymapEditTarget,
  edit: {
    layerId: number;
    keyPosition: number;
    binding: keymap_BehaviorBinding;
    previous: InPlace<keymap_BehaviorBinding>;
  },
): DoStep {
  const write = async (binding: keymap_BehaviorBinding, failure: string, context: EditContext) => {
    assertWritableKeyPosition(edit.keyPosition);
    const answer = await keymapCall(target, {
      setLayerBinding: { layerId: edit.layerId, keyPosition: edit.keyPosition, binding },
    });
    if (answer?.setLayerBinding !== keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK) throw new Error(failure);
    whenCurrent(context, () => target.setBinding(edit.layerId, edit.keyPosition, binding));
  };
  return async (context) => {
    const previous = edit.previous();
    await write(edit.binding, "Failed to set binding", context);
    return (undoContext) => write(previous, "Failed to undo binding", undoContext);
  };
}

export function sensorBindingEdit(
  target: KeymapEditTarget,
  edit: {
    layerId: number;
    sensorPosition: number;
    binding: keymap_BehaviorBinding;
    previous: InPlace<keymap_BehaviorBinding | undefined>;
  },
): DoStep {
  // A refused write leaves the held keymap as it was; only the do step fails on it.
  const write = async (binding: keymap_BehaviorBinding, context: EditContext) => {
    const answer = await keymapCall(target, {
      setLayerSensorBinding: { layerId: edit.layerId, sensorPosition: edit.sensorPosition, binding },
    });
    const ok = answer?.setLayerSensorBinding === keymap_SetLayerSensorBindingResponse.SET_LAYER_SENSOR_BINDING_RESP_OK;
    if (ok) whenCurrent(context, () => target.setSensorBinding(edit.layerId, edit.sensorPosition, binding));
    return ok;
  };
  return async (context) => {
    const previous = edit.previous();
    if (!(await write(edit.binding, context))) throw new Error("Failed to set sensor binding");
    return async (undoContext) => {
      if (!previous) return reloadKeymap(target, undoContext);
      await write(previous, undoContext);
    };
  };
}

export function keyNameEdit(
  target: KeymapEditTarget,
  edit: { layerId: number; keyPosition: number; name: string; previous: InPlace<string> },
): DoStep {
  // The answer's code; only OK changes the held keymap.
  const write = async (name: string, context: EditContext) => {
    assertWritableKeyPosition(edit.keyPosition);
    const code = (
      await keymapCall(target, { setLayerKeyName: { layerId: edit.layerId, keyPosition: edit.keyPosition, name } })
    )?.setLayerKeyName;
    if (code === keymap_SetLayerKeyNameResponse.SET_LAYER_KEY_NAME_RESP_OK)
      whenCurrent(context, () => target.setKeyName(edit.layerId, edit.keyPosition, name));
    return code;
  };
  return async (context) => {
    const previous = edit.previous();
    const code = await write(edit.name, context);
    if (code !== keymap_SetLayerKeyNameResponse.SET_LAYER_KEY_NAME_RESP_OK)
      throw new Error(`Failed to set key name: ${codeText(code)}`);
    return async (undoContext) => void (await write(previous, undoContext));
  };
}

async function removeLayerAt(target: KeymapEditTarget, layerIndex: number, context: EditContext): Promise<void> {
  const answer = (await keymapCall(target, { removeLayer: { layerIndex } }))?.removeLayer;
  if (!answer?.ok) throw new Error(`Failed to remove layer: ${codeText(answer?.err)}`);
  await reloadKeymap(target, context);
}

export function addLayerEdit(target: KeymapEditTarget): DoStep {
  return async (context) => {
    const answer = (await keymapCall(target, { addLayer: {} }))?.addLayer;
    if (!answer?.ok) throw new Error(`Failed to add layer: ${codeText(answer?.err)}`);
    const index = answer.ok.index;
    whenCurrent(context, () => target.selectLayer(index));
    await reloadKeymap(target, context);
    return (undoContext) => removeLayerAt(target, index, undoContext);
  };
}

export function removeLayerEdit(target: KeymapEditTarget, edit: { layerId: number; layerIndex: number }): DoStep {
  return async (context) => {
    if (edit.layerId === BASE_LAYER_ID) throw new Error(BASE_LAYER_REMOVAL_TEXT);
    await removeLayerAt(target, edit.layerIndex, context);
    return async (undoContext) => {
      const answer = (await keymapCall(target, { restoreLayer: { layerId: edit.layerId, atIndex: edit.layerIndex } }))
        ?.restoreLayer;
      if (!answer?.ok) throw new Error(`Failed to restore layer: ${codeText(answer?.err)}`);
      whenCurrent(undoContext, () => target.selectLayer(edit.layerIndex));
      await reloadKeymap(target, undoContext);
    };
  };
}

export function moveLayerEdit(target: KeymapEditTarget, edit: { startIndex: number; destIndex: number }): DoStep {
  const move = async (startIndex: number, destIndex: number, context: EditContext) => {
    const answer = (await keymapCall(target, { moveLayer: { startIndex, destIndex } }))?.moveLayer;
    const keymap = answer?.ok;
    if (!keymap) throw new Error(`Failed to move layer: ${codeText(answer?.err)}`);
    whenCurrent(context, () => target.setKeymap(keymap));
  };
  return async (context) => {
    await move(edit.startIndex, edit.destIndex, context);
    return (undoContext) => move(edit.destIndex, edit.startIndex, undoContext);
  };
}

export function renameLayerEdit(
  target: KeymapEditTarget,
  edit: { layerId: number; name: string; previous: string },
): DoStep {
  const rename = async (name: string, context: EditContext) => {
    const code = (
      await keymapCall(target, { setLayerProps: { layerId: edit.layerId, name, deviceIcon: NO_DEVICE_ICON } })
    )?.setLayerProps;
    if (code !== keymap_SetLayerPropsResponse.SET_LAYER_PROPS_RESP_OK)
      throw new Error(`Failed to change layer name: ${codeText(code)}`);
    whenCurrent(context, () => target.setLayerName(edit.layerId, name));
  };
  return async (context) => {
    await rename(edit.name, context);
    return (undoContext) => rename(edit.previous, undoContext);
  };
}

/** A preset applied as one edit; its undo removes the layer it added, when it added one. */
export function presetEdit(
  target: KeymapEditTarget,
  apply: (context: EditContext) => Promise<number | undefined>,
): DoStep {
  return async (context) => {
    const addedIndex = await apply(context);
    const undo: UndoStep = async (undoContext) => {
      if (addedIndex === undefined) return;
      await removeLayerAt(target, addedIndex, undoContext);
    };
    return undo;
  };
}
