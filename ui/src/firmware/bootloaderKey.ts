// A temporary "Bootloader" binding on the main layer's knob key, for when the reboot command fails:
// the user presses the key to enter the bootloader. It is never saved, and the reset image erases it.
import { call_rpc, keymap_SetLayerBindingResponse, type keymap_BehaviorBinding, type RpcConnection } from "../device";

export type BootBindReason =
  "NO_BOOTLOADER" | "NO_MAIN_LAYER" | "WRITE_REJECTED" | "VERIFY_FAILED" | "RPC_ERROR" | "NO_CONNECTION";

export const BOOT_BIND_REASON_TEXT: Record<BootBindReason, string> = {
  NO_BOOTLOADER: "Bootloader behavior not found on the connected firmware.",
  NO_MAIN_LAYER: "Main layer (layer 0) not found.",
  WRITE_REJECTED: "Firmware rejected the temporary binding write.",
  VERIFY_FAILED: "Binding verification failed after write.",
  RPC_ERROR: "RPC error while binding.",
  NO_CONNECTION: "Keyboard connection unavailable.",
};

export interface BoundKey {
  layerId: number;
  keyPosition: number;
  original: keymap_BehaviorBinding;
}

export type BindResult = { ok: true; key: BoundKey } | { ok: false; reason: BootBindReason };

const MAIN_LAYER_ID = 0;
const KNOB_KEY = 0;

async function mainLayer(conn: RpcConnection) {
  return (await call_rpc(conn, { keymap: { getKeymap: true } })).keymap?.getKeymap?.layers.find(
    (l) => l.id === MAIN_LAYER_ID,
  );
}

async function bootloaderBehaviorId(conn: RpcConnection): Promise<number | undefined> {
  const ids =
    (await call_rpc(conn, { behaviors: { listAllBehaviors: true } })).behaviors?.listAllBehaviors?.behaviors ?? [];
  for (const behaviorId of ids) {
    const details = (await call_rpc(conn, { behaviors: { getBehaviorDetails: { behaviorId } } })).behaviors
      ?.getBehaviorDetails;
    if (details?.displayName === "Bootloader") return details.id;
  }
  return undefined;
}

export async function bindBootloaderKey(conn: RpcConnection): Promise<BindResult> {
  try {
    const behaviorId = await bootloaderBehaviorId(conn);
    if (behaviorId === undefined) return { ok: false, reason: "NO_BOOTLOADER" };
    const layer = await mainLayer(conn);
    if (!layer) return { ok: false, reason: "NO_MAIN_LAYER" };
    const was = layer.bindings[KNOB_KEY];
    const original = { behaviorId: was?.behaviorId ?? 0, param1: was?.param1 ?? 0, param2: was?.param2 ?? 0 };
    const written = await call_rpc(conn, {
      keymap: {
        setLayerBinding: {
          layerId: MAIN_LAYER_ID,
          keyPosition: KNOB_KEY,
          binding: { behaviorId, param1: 0, param2: 0 },
        },
      },
    });
    if (written.keymap?.setLayerBinding !== keymap_SetLayerBindingResponse.SET_LAYER_BINDING_RESP_OK)
      return { ok: false, reason: "WRITE_REJECTED" };
    const after = await mainLayer(conn);
    if (after?.bindings[KNOB_KEY]?.behaviorId !== behaviorId) return { ok: false, reason: "VERIFY_FAILED" };
    return { ok: true, key: { layerId: MAIN_LAYER_ID, keyPosition: KNOB_KEY, original } };
  } catch (error) {
    console.error("bindBootloaderKey failed", error);
    return { ok: false, reason: "RPC_ERROR" };
  }
}

export async function restoreBootloaderKey(conn: RpcConnection, key: BoundKey): Promise<void> {
  try {
    await call_rpc(conn, {
      keymap: { setLayerBinding: { layerId: key.layerId, keyPosition: key.keyPosition, binding: key.original } },
    });
  } catch (error) {
    console.error("restoreBootloaderKey failed", error);
  }
}
