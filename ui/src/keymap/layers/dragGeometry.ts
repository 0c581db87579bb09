// Where a row dragged by the pointer would land, and how far the other rows step aside meanwhile.

/** Used when rows 0 and 1 cannot both be measured. */
export const FALLBACK_ROW_PITCH = 40;

/** The distance between the tops of rows 1 and 0. */
export function rowPitch(top0: number | undefined, top1: number | undefined): number {
  if (top0 === undefined || top1 === undefined) return FALLBACK_ROW_PITCH;
  const pitch = top1 - top0;
  return pitch > 0 ? pitch : FALLBACK_ROW_PITCH;
}

/**
 * The index the dragged row would take: that of the first other row whose middle (at rest) lies below
 * the pointer, one less when that row comes after the dragged one; the last index when none does.
 * The main layer keeps index 0.
 */
export function dragTarget(pointerY: number, middles: readonly number[], from: number): number {
  for (let index = 0; index < middles.length; index++) {
    if (index === from || middles[index] <= pointerY) continue;
    return Math.max(1, index > from ? index - 1 : index);
  }
  return Math.max(1, middles.length - 1);
}

/** How far the row at `index` moves to open the gap at `target` while the row from `from` is held. */
export function gapOffset(index: number, from: number, target: number, pitch: number): number {
  if (index === from) return 0;
  if (from < target && index > from && index <= target) return -pitch;
  if (target < from && index >= target && index < from) return pitch;
  return 0;
}

/** Only a move between two layers other than the main one is reported. */
export const isReportedMove = (from: number, target: number) => from > 0 && target > 0 && from !== target;
