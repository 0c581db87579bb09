// The installer a platform downloads from the application manifest.
import type { AppManifest, InstallerFile } from "../firmware";
import type { ClientPlatform } from "./detectPlatform";

function filesOf(manifest: AppManifest, platform: ClientPlatform): InstallerFile[] {
  const platforms = manifest.platforms ?? {};
  const listed = platform === "unknown" ? undefined : platforms[platform]?.files;
  // Older manifests list the macOS installers under "mac".
  const files = listed ?? (platform === "macos" ? platforms.mac?.files : undefined);
  return Array.isArray(files) ? files : [];
}

const endingIn = (files: InstallerFile[], extension: string) =>
  files.find((file) => typeof file.name === "string" && file.name.endsWith(extension));

export function findInstaller(manifest: AppManifest, platform: ClientPlatform): InstallerFile | undefined {
  const files = filesOf(manifest, platform);
  if (platform === "windows") return endingIn(files, ".exe") ?? endingIn(files, ".msi") ?? files[0];
  if (platform === "macos") return endingIn(files, ".dmg") ?? files[0];
  return files[0];
}
