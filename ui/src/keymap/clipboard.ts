// Plain-text clipboard: the shell's service inside the application, the web view's otherwise.
import { invoke, isInApp } from "../toolkit/ipc";

export async function writeClipboardText(text: string): Promise<void> {
  if (isInApp()) {
    await invoke("plugin:clipboard-manager|write_text", { text });
    return;
  }
  await navigator.clipboard.writeText(text);
}

export async function readClipboardText(): Promise<string> {
  if (isInApp()) return invoke<string>("plugin:clipboard-manager|read_text");
  return navigator.clipboard.readText();
}
