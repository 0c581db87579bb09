// Layer-name limits: bytes the keypad stores, cells its screen shows per line.
import { utf8ByteLength } from "../utf8";

export const LAYER_NAME_MAX_CELLS = 10;
export const LAYER_NAME_MAX_BYTES_FALLBACK = 20;

/** The longest prefix of whole characters within `max` bytes, without trailing white space. */
export function truncateLayerNameToBytes(name: string, max: number): string {
  if (max <= 0) return "";
  if (utf8ByteLength(name) <= max) return name;
  let kept = "";
  let bytes = 0;
  for (const char of name) {
    const size = utf8ByteLength(char);
    if (bytes + size > max) break;
    kept += char;
    bytes += size;
  }
  return kept.trimEnd();
}

const WIDE_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x1100, 0x115f],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe6f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
];

function cellsOf(char: string): number {
  const code = char.codePointAt(0) ?? 0;
  return WIDE_RANGES.some(([low, high]) => code >= low && code <= high) ? 2 : 1;
}

export function layerNameCells(name: string): number {
  let cells = 0;
  for (const char of name) cells += cellsOf(char);
  return cells;
}

/** The byte limit of a layer name: the keypad's own, or the fallback when it reports none. */
export function layerNameByteLimit(maxLayerNameLength: number | undefined): number {
  return maxLayerNameLength && maxLayerNameLength > 0 ? maxLayerNameLength : LAYER_NAME_MAX_BYTES_FALLBACK;
}
