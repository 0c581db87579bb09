// The two manifests the store publishes; only these members are read.

export interface FirmwareFile {
  name: string;
  sha256?: string;
  url?: string;
}

export interface FirmwareManifest {
  version: string;
  files: FirmwareFile[];
  capabilities?: { settings_reset_auto_bootloader?: boolean };
}

export interface InstallerFile {
  name: string;
  url?: string;
  sha256?: string;
}

export interface AppPlatform {
  files?: InstallerFile[];
}

export interface AppManifest {
  version?: string;
  app_version?: string;
  notes?: string;
  release_notes?: string;
  platforms?: Partial<Record<"windows" | "macos" | "mac" | "linux", AppPlatform>>;
}

export type FirmwareUpdateCode = "BAD_MANIFEST" | "HASH_MISSING" | "HASH_MISMATCH" | `HTTP ${number}`;

export class FirmwareUpdateError extends Error {
  constructor(message: FirmwareUpdateCode) {
    super(message);
    this.name = "FirmwareUpdateError";
  }
}
