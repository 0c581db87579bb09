// The keypad's four Bluetooth channels: their names, the rule a name must meet, and saving the changed ones.
import type { core_BleProfilesResponse } from "../../device";

export const CHANNEL_COUNT = 4;
/** The field's typing limit; `bleNameValid` is the real rule. */
export const NAME_INPUT_LIMIT = 14;
export const CHANNEL_READ_TIMEOUT_MS = 6000;

/** Shown for a channel without a name, in every language. */
export const defaultNames: readonly string[] = ["电脑", "手机", "平板", "其他"];

const MAX_CELLS = 4;
const MAX_UTF8_BYTES = 14;

function cellsOf(codePoint: number): number | null {
  if (codePoint >= 0x20 && codePoint <= 0x7e) return 1;
  if (codePoint >= 0x4e00 && codePoint <= 0x9fff) return 2;
  return null;
}

/** The keypad's screen fits four cells: printable ASCII takes one, a common ideograph two; nothing else fits. */
export function bleNameValid(name: string): boolean {
  let cells = 0;
  for (const char of name) {
    const width = cellsOf(char.codePointAt(0)!);
    if (width === null) return false;
    cells += width;
  }
  return cells <= MAX_CELLS && new TextEncoder().encode(name).length <= MAX_UTF8_BYTES;
}

export function namesFrom(profiles: core_BleProfilesResponse): string[] {
  return [profiles.name1, profiles.name2, profiles.name3, profiles.name4].map((name, i) => name || defaultNames[i]);
}

export type WriteProfileName = (index: number, name: string) => Promise<void>;

export interface SaveResult {
  savedNames: string[];
  failedIndex: number | null;
}

/** Writes each changed channel in order and stops at the first refusal, reporting what was saved so far. */
export async function saveChangedProfileNames(
  savedNames: readonly string[],
  editedNames: readonly string[],
  write: WriteProfileName,
): Promise<SaveResult> {
  const saved = [...savedNames];
  for (let index = 0; index < CHANNEL_COUNT; index++) {
    const name = editedNames[index].trim();
    if (name === saved[index]) continue;
    try {
      await write(index, name);
    } catch {
      return { savedNames: saved, failedIndex: index };
    }
    saved[index] = name;
  }
  return { savedNames: saved, failedIndex: null };
}

/** True when some trimmed edited name differs from what the keypad holds. */
export function namesChanged(savedNames: readonly string[], editedNames: readonly string[]): boolean {
  return editedNames.some((name, i) => name.trim() !== savedNames[i]);
}
