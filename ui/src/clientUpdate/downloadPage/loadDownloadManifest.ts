// The application manifest for the download page, and the installer URLs it lists.
import type { AppManifest } from "../../firmware";
import { APP_MANIFEST_URL, fetchAppManifest } from "../../toolkit/content";
import { isInApp } from "../../toolkit/ipc";

const ATTEMPTS = 2;
const ATTEMPT_LIMIT_MS = 8_000;

async function fetchOnce(): Promise<AppManifest> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new Error("Timed out")), ATTEMPT_LIMIT_MS);
  try {
    const response = await fetch(APP_MANIFEST_URL, { signal: abort.signal });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return (await response.json()) as AppManifest;
  } finally {
    clearTimeout(timer);
  }
}

/** In the shell the back end's verified text; in a browser two attempts at the store, one straight after the other. */
export async function loadDownloadManifest(): Promise<AppManifest> {
  if (isInApp()) return JSON.parse(await fetchAppManifest()) as AppManifest;
  let lastError: unknown;
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    try {
      return await fetchOnce();
    } catch (e) {
      lastError = e;
    }
  }
  throw lastError;
}

/** Every text `url` of the Windows installers, then of the macOS ones, in order. */
export function installerUrls(manifest: AppManifest): string[] {
  const urls: string[] = [];
  for (const platform of ["windows", "macos"] as const) {
    const files = manifest.platforms?.[platform]?.files;
    if (!Array.isArray(files)) continue;
    for (const file of files) if (typeof file?.url === "string") urls.push(file.url);
  }
  return urls;
}
