// The content commands of the back end, and the store addresses a plain browser reads instead.
import { invoke } from "./ipc";

/** The maker's object store; one value per build, the same host the back end is built with. */
export const STORE_HOST: string = import.meta.env.VITE_LV_STORE_HOST || "content.lumivorne.com";

const storeUrl = (path: string) => `https://${STORE_HOST}${path}`;

export const FIRMWARE_MANIFEST_URL = storeUrl("/Lumivorne/fw/latest.json");
export const LAYER_PRESETS_INDEX_URL = storeUrl("/Lumivorne/layers/index.json");
export const APP_MANIFEST_URL = storeUrl("/Lumivorne/app/latest.json");

/** The application manifest's text, signed and verified by the back end. */
export function fetchAppManifest(): Promise<string> {
  return invoke<string>("fetch_app_manifest");
}

/** The firmware manifest's text, signed and verified by the back end. */
export function fetchFirmwareManifest(): Promise<string> {
  return invoke<string>("fetch_firmware_manifest");
}

export function fetchLayerPresetIndex(): Promise<string> {
  return invoke<string>("fetch_layer_preset_index");
}

export function fetchLayerPreset(file: string): Promise<string> {
  return invoke<string>("fetch_layer_preset", { file });
}

/** An allow-listed firmware image, checked by the back end against `sha256`. */
export async function downloadFirmwareAsset(name: string, sha256: string): Promise<Uint8Array> {
  const numbers = await invoke<number[]>("download_firmware_asset", { name, sha256 });
  return new Uint8Array(numbers);
}

/** Saves an installer into the Downloads folder; resolves with the saved file's path. */
export function clientDownloadInstaller(platform: string, filename: string, sha256: string): Promise<string> {
  return invoke<string>("client_download_installer", { platform, filename, sha256 });
}
