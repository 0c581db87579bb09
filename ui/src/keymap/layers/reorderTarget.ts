// The index a dragged layer lands on when dropped before or after another row.
export function reorderTarget(from: number, targetIndex: number, position: "before" | "after" | "on"): number {
  if (position === "on") return targetIndex;
  if (position === "before") return from < targetIndex ? targetIndex - 1 : targetIndex;
  return from > targetIndex ? targetIndex + 1 : targetIndex;
}
