// Save, discard and settings reset of the connected keypad, with what the user is told.
import { call_rpc } from "../callRpc";
import { type RpcConnection } from "../rpcConnection";
import { fillPlaceholder, type Translate } from "../../toolkit/i18n";
import type { ShowToast } from "../../toolkit/toast";

export const SETTINGS_RESET_TIMEOUT_MS = 30000;

/** An error as the user reads it: an error object's kind and message, anything else as text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

export async function saveChanges(conn: RpcConnection | null, t: Translate, toast: ShowToast): Promise<boolean> {
  if (!conn) return false;
  try {
    const saved = (await call_rpc(conn, { keymap: { saveChanges: true } })).keymap?.saveChanges;
    if (!saved || (saved.err !== undefined && saved.err !== 0)) {
      console.error("Failed to save changes", saved);
      toast(fillPlaceholder(t("keymapSaveFailedCode"), "{code}", saved?.err ?? "unknown"), "error");
      return false;
    }
    const pending = (await call_rpc(conn, { keymap: { checkUnsavedChanges: true } })).keymap?.checkUnsavedChanges;
    if (pending === true) {
      console.error("Save reported ok but changes are still pending");
      toast(t("keymapSaveNotPersisted"), "error");
      return false;
    }
    toast(t("keymapSaveOk"), "success");
    return true;
  } catch (e) {
    console.error("Failed to save changes", e);
    toast(fillPlaceholder(t("keymapSaveFailedError"), "{error}", errorText(e)), "error");
    return false;
  }
}

/** Asks the keypad to drop its unsaved changes; true when it did. Failures only reach the console. */
export async function discardChanges(
  conn: RpcConnection | null,
  t: Translate,
  confirm: (text: string) => boolean,
): Promise<boolean> {
  if (!conn || !confirm(t("discardConfirm"))) return false;
  try {
    const discarded = (await call_rpc(conn, { keymap: { discardChanges: true } })).keymap?.discardChanges;
    if (discarded !== true) {
      console.error("Failed to discard changes", discarded);
      return false;
    }
    return true;
  } catch (e) {
    console.error("Failed to discard changes", e);
    return false;
  }
}

export async function resetSettings(conn: RpcConnection | null, t: Translate, toast: ShowToast): Promise<boolean> {
  if (!conn) {
    toast(t("settingsResetFailed"), "error");
    return false;
  }
  try {
    const done = (await call_rpc(conn, { core: { resetSettings: true } }, { timeoutMs: SETTINGS_RESET_TIMEOUT_MS }))
      .core?.resetSettings;
    if (done !== true) {
      console.error("Failed to settings reset", done);
      toast(t("settingsResetFailed"), "error");
      return false;
    }
  } catch (e) {
    console.error("Failed to settings reset", e);
    const message = e instanceof Error && e.message ? e.message : String(e);
    if (message.toLowerCase().includes("timeout")) toast(t("settingsResetSlow"), "error");
    else toast(`${t("settingsResetFailed")}：${message}`, "error");
    return false;
  }
  toast(t("settingsResetDone"), "success");
  return true;
}
