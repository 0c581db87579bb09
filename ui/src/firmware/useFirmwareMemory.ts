// Remembers the last firmware version seen per keypad and hints at a restart when it changed.
import { useEffect } from "react";

export const LAST_FIRMWARE_KEY_PREFIX = "lv.lastFw.";

/** Stores `version` under the keypad's key; true when another version had been stored before. */
export function rememberFirmware(storage: Storage, keypadKey: string, version: string): boolean {
  const key = LAST_FIRMWARE_KEY_PREFIX + keypadKey;
  const stored = storage.getItem(key);
  if (stored === version) return false;
  try {
    storage.setItem(key, version);
  } catch {
    // a full or refused storage only loses the memory
  }
  return stored !== null;
}

export interface FirmwareMemoryOptions {
  version: string | undefined;
  serial: string | undefined;
  name: string | undefined;
  onChanged: () => void;
}

export function useFirmwareMemory({ version, serial, name, onChanged }: FirmwareMemoryOptions): void {
  useEffect(() => {
    const keypadKey = serial || name;
    if (!version || !keypadKey) return;
    let changed: boolean;
    try {
      changed = rememberFirmware(window.localStorage, keypadKey, version);
    } catch {
      return; // local storage cannot be read
    }
    if (changed) onChanged();
    // onChanged only shows a toast; it must not re-run the check
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [version, serial, name]);
}
