// The bootloader drive through the desktop shell: finding it, writing an image, and the waits that
// judge a flash by the drive going away and coming back.
import { invoke } from "../toolkit/ipc";

export const DRIVE_POLL_MS = 500;

export function find_uf2_drive(): Promise<string | null> {
  return invoke<string | null>("find_uf2_drive");
}

export async function write_uf2_to_drive(drive: string, bytes: Uint8Array, hash: string): Promise<void> {
  // As bytes: an image as JSON numbers would be close to four times its size on the channel.
  await invoke("write_uf2_to_drive", { drive, data: bytes, sha256: hash });
}

export interface DriveWaitOptions {
  find?: () => Promise<string | null>;
  now?: () => number;
  pause?: (ms: number) => Promise<void>;
}

const realPause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function poll<T>(
  limitMs: number,
  done: (drive: string | null) => T | undefined,
  miss: T,
  options: DriveWaitOptions,
): Promise<T> {
  const find = options.find ?? find_uf2_drive;
  const now = options.now ?? Date.now;
  const pause = options.pause ?? realPause;
  const deadline = now() + limitMs;
  do {
    let drive: string | null | undefined;
    try {
      drive = await find();
    } catch {
      drive = undefined; // a failed look counts as nothing learned
    }
    if (drive !== undefined) {
      const result = done(drive);
      if (result !== undefined) return result;
    }
    if (now() >= deadline) break;
    await pause(DRIVE_POLL_MS);
  } while (now() < deadline);
  return miss;
}

/** The first drive seen within the limit, or null. */
export function waitForUf2Drive(limitMs: number, options: DriveWaitOptions = {}): Promise<string | null> {
  return poll<string | null>(limitMs, (drive) => drive ?? undefined, null, options);
}

/** True as soon as no drive is seen, false when one is still there at the limit. */
export function waitForUf2DriveGone(limitMs: number, options: DriveWaitOptions = {}): Promise<boolean> {
  return poll<boolean>(limitMs, (drive) => (drive === null ? true : undefined), false, options);
}
