// Whether the firmware manifest lists a newer firmware than the keypad's.
import { fetchFirmwareManifest, isNewerVersion } from "./updates";

export async function newerFirmwareListed(version: string): Promise<boolean> {
  const manifest = await fetchFirmwareManifest();
  return isNewerVersion(manifest.version, version);
}
