// Durations in milliseconds; the style sheet carries the same values as --motion-* tokens.
export const MOTION = {
  fast: 120,
  base: 180,
  slow: 280,
  focal: 420,
  easeOut: "cubic-bezier(0.16, 1, 0.3, 1)",
  easeIn: "cubic-bezier(0.4, 0, 1, 1)",
} as const;

const REDUCED_MOTION_MAX_MS = 180;

export function prefersReducedMotion(): boolean {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return false;
  try {
    return window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
}

/** Under reduced motion only the opacity of each frame survives, so the element fades without moving. */
function opacityOnly(keyframes: Keyframe[]): Keyframe[] {
  return keyframes
    .filter((frame) => typeof frame.opacity === "number")
    .map((frame) => {
      const kept: Keyframe = { opacity: frame.opacity };
      if (frame.offset !== undefined) kept.offset = frame.offset;
      return kept;
    });
}

/** Starts a Web Animation; returns nothing when the element cannot animate or there is nothing to play. */
export function play(
  element: Element | null | undefined,
  keyframes: Keyframe[],
  options: KeyframeAnimationOptions = {},
  reducedKeyframes?: Keyframe[],
): Animation | undefined {
  if (!element || typeof (element as HTMLElement).animate !== "function") return undefined;
  const reduced = prefersReducedMotion();
  const frames = reduced ? (reducedKeyframes ?? opacityOnly(keyframes)) : keyframes;
  if (frames.length < 2) return undefined;
  const requested = typeof options.duration === "number" ? options.duration : MOTION.base;
  const duration = reduced ? Math.min(requested, REDUCED_MOTION_MAX_MS) : requested;
  try {
    return element.animate(frames, { fill: "both", easing: MOTION.easeOut, ...options, duration });
  } catch {
    return undefined;
  }
}

/** Resolves when the animation ends; a cancelled or failed animation counts as ended. */
export async function settled(animation: Animation | undefined): Promise<void> {
  if (!animation) return;
  try {
    await animation.finished;
  } catch {
    // cancelled: the caller goes on as if it had ended
  }
}
