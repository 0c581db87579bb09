// Flashing a keypad in two stages, the reset image and then the main image, each judged by the
// bootloader drive disappearing after the write, never by the write's own answer.
import type { FirmwareFile, FirmwareManifest } from "./manifestTypes";

export const MAIN_FILE = "quorin_ac-nrfmicro_13-fw.uf2";
export const RESET_FILE = "settings_reset-nrfmicro_13-fw.uf2";
export const DRIVE_GONE_MS = 30_000;
export const SECOND_DRIVE_MS = 120_000;

export interface RecoveryFiles {
  reset: FirmwareFile;
  main: FirmwareFile;
}

export interface PreparedImage {
  file: FirmwareFile;
  data: Uint8Array;
}

export interface PreparedRecovery {
  reset: PreparedImage;
  main: PreparedImage;
}

export type RecoveryStep = "resetting" | "secondBootloader" | "restoring";

export interface RecoveryTools {
  download: (file: FirmwareFile) => Promise<Uint8Array>;
  hash: (bytes: Uint8Array) => Promise<string>;
}

export interface RecoverySteps {
  write: (drive: string, bytes: Uint8Array, hash: string) => Promise<void>;
  waitGone: (limitMs: number) => Promise<boolean>;
  waitDrive: (limitMs: number) => Promise<string | null>;
  onStep: (step: RecoveryStep) => void;
}

const SHA256_FORM = /^[0-9a-fA-F]{64}$/;

function pick(manifest: FirmwareManifest, name: string): FirmwareFile | undefined {
  return manifest.files.find((f) => f.name === name && typeof f.sha256 === "string" && SHA256_FORM.test(f.sha256));
}

export function pickRecoveryFiles(manifest: FirmwareManifest | null | undefined): RecoveryFiles | null {
  if (!manifest || manifest.capabilities?.settings_reset_auto_bootloader !== true || !Array.isArray(manifest.files))
    return null;
  const reset = pick(manifest, RESET_FILE);
  const main = pick(manifest, MAIN_FILE);
  return reset && main ? { reset, main } : null;
}

export async function prepareRecovery(manifest: FirmwareManifest, tools: RecoveryTools): Promise<PreparedRecovery> {
  const files = pickRecoveryFiles(manifest);
  if (!files) throw new Error("resetUnavailable");
  const reset = await tools.download(files.reset);
  const main = await tools.download(files.main);
  for (const [file, data] of [
    [files.reset, reset],
    [files.main, main],
  ] as const)
    if ((await tools.hash(data)).toLowerCase() !== file.sha256!.toLowerCase()) throw new Error("hashMismatch");
  return { reset: { file: files.reset, data: reset }, main: { file: files.main, data: main } };
}

/** Writes an image and remembers, without stopping, when the write itself reported a failure. */
async function writeUncertain(steps: RecoverySteps, drive: string, image: PreparedImage): Promise<Error | null> {
  try {
    await steps.write(drive, image.data, image.file.sha256!);
    return null;
  } catch (error) {
    return error instanceof Error ? error : new Error(String(error));
  }
}

export async function runRecoveryFromDrive(
  drive: string,
  prepared: PreparedRecovery,
  steps: RecoverySteps,
): Promise<{ writeUncertain: boolean }> {
  steps.onStep("resetting");
  const resetError = await writeUncertain(steps, drive, prepared.reset);
  if (!(await steps.waitGone(DRIVE_GONE_MS))) throw new Error("resetWriteFailed", { cause: resetError ?? undefined });
  steps.onStep("secondBootloader");
  const second = await steps.waitDrive(SECOND_DRIVE_MS);
  if (!second) throw new Error("noSecondDrive");
  steps.onStep("restoring");
  const mainError = await writeUncertain(steps, second, prepared.main);
  if (!(await steps.waitGone(DRIVE_GONE_MS))) throw new Error("restoreWriteFailed", { cause: mainError ?? undefined });
  return { writeUncertain: resetError !== null || mainError !== null };
}
