import { afterEach, describe, expect, it, vi } from "vitest";
import { MOTION, play, prefersReducedMotion } from "./motion";

function animatable() {
  const animate = vi.fn(() => ({}) as Animation);
  return { element: { animate } as unknown as Element, animate };
}

function reducedMotion(reduce: boolean) {
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: reduce && query.includes("reduce") }) as MediaQueryList);
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const FRAMES: Keyframe[] = [
  { opacity: 0, transform: "translateY(10px)" },
  { opacity: 1, transform: "none" },
];

describe("play", () => {
  it("returns nothing without an element that can animate", () => {
    expect(play(null, FRAMES)).toBeUndefined();
    expect(play({} as Element, FRAMES)).toBeUndefined();
  });

  it("starts with fill both, the default easing and the base duration", () => {
    reducedMotion(false);
    const { element, animate } = animatable();
    play(element, FRAMES);
    expect(animate).toHaveBeenCalledWith(FRAMES, { fill: "both", easing: MOTION.easeOut, duration: MOTION.base });
    play(element, FRAMES, { duration: 400, easing: MOTION.easeIn });
    expect(animate).toHaveBeenLastCalledWith(FRAMES, { fill: "both", easing: MOTION.easeIn, duration: 400 });
  });

  it("fades without moving and never over 180 ms under reduced motion", () => {
    reducedMotion(true);
    expect(prefersReducedMotion()).toBe(true);
    const { element, animate } = animatable();
    play(element, FRAMES, { duration: MOTION.focal });
    expect(animate).toHaveBeenCalledWith([{ opacity: 0 }, { opacity: 1 }], expect.objectContaining({ duration: 180 }));
    play(element, FRAMES, { duration: 100 }, [{ opacity: 0.5 }, { opacity: 1 }]);
    expect(animate).toHaveBeenLastCalledWith(
      [{ opacity: 0.5 }, { opacity: 1 }],
      expect.objectContaining({ duration: 100 }),
    );
  });

  it("returns nothing for fewer than two frames", () => {
    reducedMotion(true);
    const { element, animate } = animatable();
    expect(play(element, [{ transform: "none" }, { transform: "scale(2)" }])).toBeUndefined();
    expect(animate).not.toHaveBeenCalled();
  });

  it("treats missing media queries as no preference", () => {
    vi.stubGlobal("matchMedia", undefined);
    expect(prefersReducedMotion()).toBe(false);
  });
});
