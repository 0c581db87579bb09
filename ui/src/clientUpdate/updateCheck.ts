// The update check: the application manifest and the running version, in the shell or in a plain browser.
import { compareVersions, loadJson, manifestSemver, type AppManifest, type InstallerFile } from "../firmware";
import { APP_MANIFEST_URL } from "../toolkit/content";
import { pkg } from "../toolkit/i18n";
import { invoke, isInApp } from "../toolkit/ipc";
import { detectPlatform, type ClientPlatform } from "./detectPlatform";
import { findInstaller } from "./findInstaller";

/** The version the shell reports; the UI's package version outside the shell or when the query fails. */
export async function getCurrentVersion(): Promise<string> {
  if (!isInApp()) return pkg.version;
  try {
    return await invoke<string>("plugin:app|version");
  } catch {
    return pkg.version;
  }
}

/** The application manifest: verified by the back end in the shell, fetched from the store in a browser. */
export function loadManifest(): Promise<AppManifest> {
  return loadJson<AppManifest>(APP_MANIFEST_URL);
}

export interface UpdateCheck {
  manifest: AppManifest;
  currentVersion: string;
  platform: ClientPlatform;
}

/** Reads the manifest and the current version together; rejects when either fails. */
export async function checkForUpdate(): Promise<UpdateCheck> {
  const [manifest, currentVersion] = await Promise.all([loadManifest(), getCurrentVersion()]);
  return { manifest, currentVersion, platform: detectPlatform() };
}

export interface UpdateFindings {
  latest: string;
  newer: boolean;
  installer: InstallerFile | undefined;
  notes: string | undefined;
}

export function findingsOf({ manifest, currentVersion, platform }: UpdateCheck): UpdateFindings {
  const latest = manifestSemver(manifest);
  const notes = [manifest.notes, manifest.release_notes].find((n) => typeof n === "string" && n !== "");
  return {
    latest,
    newer: latest !== "" && compareVersions(latest, currentVersion) === 1,
    installer: findInstaller(manifest, platform),
    notes,
  };
}
