// Whether a newer application or firmware is published: the header's update badge.
import { useCallback, useEffect, useRef, useState } from "react";
import { APP_MANIFEST_URL, FIRMWARE_MANIFEST_URL } from "../toolkit/content";
import { invoke } from "../toolkit/ipc";
import type { AppManifest } from "./manifestTypes";
import { loadJson } from "./updates";
import { compareVersions, isNewerVersion, manifestSemver } from "./versions";

async function appVersion(): Promise<string> {
  try {
    return await invoke<string>("plugin:app|version");
  } catch {
    return "0.0.0";
  }
}

async function checkClientUpdate(): Promise<boolean> {
  const latest = manifestSemver(await loadJson<AppManifest>(APP_MANIFEST_URL));
  const current = await appVersion();
  return latest !== "" && latest !== current && compareVersions(latest, current) === 1;
}

async function checkFirmwareUpdate(firmwareVersion: string): Promise<boolean> {
  const manifest = await loadJson<{ version?: unknown }>(FIRMWARE_MANIFEST_URL);
  if (typeof manifest?.version !== "string") throw new Error("firmware manifest without a version");
  return isNewerVersion(manifest.version, firmwareVersion);
}

export interface UpdateAvailability {
  clientUpdate: boolean;
  firmwareUpdate: boolean;
  refresh: () => Promise<void>;
}

/** Runs both checks when first used and whenever `firmwareVersion` changes; a failed check only clears its flag. */
export function useUpdateAvailability(firmwareVersion: string | null | undefined): UpdateAvailability {
  const [clientUpdate, setClientUpdate] = useState(false);
  const [firmwareUpdate, setFirmwareUpdate] = useState(false);
  // Only the latest refresh may set the flags: an older one may finish after a newer one.
  const generation = useRef(0);

  const refresh = useCallback(async () => {
    const run = ++generation.current;
    const current = () => run === generation.current;

    let client = false;
    try {
      client = await checkClientUpdate();
    } catch (e) {
      console.error("Client update check failed", e);
    }
    if (current()) setClientUpdate(client);

    let firmware = false;
    if (firmwareVersion && firmwareVersion !== "unknown") {
      try {
        firmware = await checkFirmwareUpdate(firmwareVersion);
      } catch (e) {
        console.error("Firmware update check failed", e);
      }
    }
    if (current()) setFirmwareUpdate(firmware);
  }, [firmwareVersion]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  return { clientUpdate, firmwareUpdate, refresh };
}
