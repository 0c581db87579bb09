// The firmware module's manifest reader and image download, inside the desktop shell or in a plain browser.
import { isInApp } from "../toolkit/ipc";
import {
  APP_MANIFEST_URL,
  FIRMWARE_MANIFEST_URL,
  downloadFirmwareAsset,
  fetchAppManifest,
  fetchFirmwareManifest as fetchFirmwareManifestText,
} from "../toolkit/content";
import { FirmwareUpdateError, type FirmwareFile, type FirmwareManifest } from "./manifestTypes";

export * from "./manifestTypes";
export { compareVersions, isNewerVersion, manifestSemver } from "./versions";

const SHA256_FORM = /^[0-9a-fA-F]{64}$/;

async function getOk(url: string, error: (status: number) => Error): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok) throw error(response.status);
  return response;
}

/** The current firmware manifest, parsed; "BAD_MANIFEST" unless it has a string version and a files list. */
export async function fetchFirmwareManifest(): Promise<FirmwareManifest> {
  const text = isInApp()
    ? await fetchFirmwareManifestText()
    : await (await getOk(FIRMWARE_MANIFEST_URL, (s) => new FirmwareUpdateError(`HTTP ${s}`))).text();
  const manifest: unknown = JSON.parse(text);
  if (
    typeof manifest !== "object" ||
    manifest === null ||
    typeof (manifest as FirmwareManifest).version !== "string" ||
    !Array.isArray((manifest as FirmwareManifest).files)
  )
    throw new FirmwareUpdateError("BAD_MANIFEST");
  return manifest as FirmwareManifest;
}

/** SHA-256 of `bytes` as 64 lower-case hexadecimal digits. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes as BufferSource));
  return Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** One image of the manifest's files, checked against the manifest's hash before it is returned. */
export async function downloadFirmwareFile(
  file: FirmwareFile,
  onProgress?: (received: number, total: number) => void,
): Promise<Uint8Array> {
  const expected = file.sha256;
  if (typeof expected !== "string" || !SHA256_FORM.test(expected)) throw new FirmwareUpdateError("HASH_MISSING");
  let bytes: Uint8Array;
  if (isInApp()) {
    bytes = await downloadFirmwareAsset(file.name, expected);
  } else {
    // Without an address a fetch would resolve against the page's own origin.
    if (typeof file.url !== "string" || file.url === "") throw new Error("Firmware file has no download address");
    const response = await getOk(file.url, (s) => new FirmwareUpdateError(`HTTP ${s}`));
    bytes = new Uint8Array(await response.arrayBuffer());
    if ((await sha256Hex(bytes)) !== expected.toLowerCase()) throw new FirmwareUpdateError("HASH_MISMATCH");
  }
  onProgress?.(bytes.length, bytes.length);
  return bytes;
}

/** A manifest named by one of the store URL constants, parsed without further checks. */
export async function loadJson<T = unknown>(url: string): Promise<T> {
  if (!isInApp()) {
    const response = await getOk(url, (s) => new Error(`HTTP ${s}`));
    return (await response.json()) as T;
  }
  if (url === APP_MANIFEST_URL) return JSON.parse(await fetchAppManifest()) as T;
  if (url === FIRMWARE_MANIFEST_URL) return JSON.parse(await fetchFirmwareManifestText()) as T;
  throw new Error("Unsupported manifest resource");
}
