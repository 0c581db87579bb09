// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CardLife, type CardHost } from "./cardLife";

function host(overrides: Partial<CardHost> = {}) {
  const log: string[] = [];
  const state = { selected: null as number | null, visible: false, expanded: false };
  const h: CardHost = {
    canOpen: () => true,
    pressing: () => false,
    mounted: () => true,
    reducedMotion: () => false,
    select: (slot) => {
      state.selected = slot;
      log.push(`select ${slot}`);
    },
    expand: async (open) => {
      state.expanded = open;
      log.push(`expand ${open}`);
    },
    setVisible: (v) => {
      state.visible = v;
    },
    setFocusRequested: () => {},
    ...overrides,
  };
  return { life: new CardLife(h), state, log };
}

// Timers first, then the expand promise, then the animation frame.
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
  await vi.advanceTimersToNextFrame();
}

describe("card life", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("hovering 150 ms and leaving opens nothing", async () => {
    const { life, state, log } = host();
    life.open(1);
    await vi.advanceTimersByTimeAsync(150);
    life.scheduleClose();
    await advance(1000);
    expect(log).not.toContain("select 1");
    expect(state.visible).toBe(false);
  });

  it("hovering 200 ms opens the card, and reaching the card within 160 ms keeps it", async () => {
    const { life, state } = host();
    life.open(2);
    await advance(200);
    expect(state.selected).toBe(2);
    expect(state.expanded).toBe(true);
    expect(state.visible).toBe(true);
    life.scheduleClose();
    await vi.advanceTimersByTimeAsync(100);
    life.keep(false);
    await advance(1000);
    expect(state.visible).toBe(true);
    expect(state.selected).toBe(2);
  });

  it("leaving without reaching the card fades it and then collapses the layout", async () => {
    const { life, state, log } = host();
    life.open(0, true);
    await advance(0);
    life.scheduleClose();
    await vi.advanceTimersByTimeAsync(160);
    expect(state.visible).toBe(false);
    expect(state.selected).toBe(0); // still fading out
    await vi.advanceTimersByTimeAsync(120);
    expect(state.selected).toBeNull();
    expect(log.at(-1)).toBe("expand false");
  });

  it("collapses at once with reduced motion", async () => {
    const { life, state } = host({ reducedMotion: () => true });
    life.open(0, true);
    await advance(0);
    life.close();
    expect(state.selected).toBeNull();
  });

  it("a card opened from the keyboard stays when the pointer leaves, until it is dismissed", async () => {
    const { life, state } = host();
    life.keyboardOpened = true;
    life.open(3, true);
    await advance(0);
    life.scheduleClose();
    await advance(1000);
    expect(state.visible).toBe(true);
    life.close();
    await advance(120);
    expect(state.visible).toBe(false);
    expect(state.selected).toBeNull();
  });

  it("a focused card stays until the focus leaves", async () => {
    const { life, state } = host();
    life.open(1, true);
    await advance(0);
    life.keep(true);
    life.scheduleClose();
    await advance(1000);
    expect(state.visible).toBe(true);
    life.cardHasFocus = false;
    life.scheduleClose();
    await advance(1000);
    expect(state.visible).toBe(false);
  });

  it("refuses to open while click-through is on or a press is in progress", async () => {
    const { life, log } = host({ canOpen: () => false });
    life.open(1, true);
    await advance(1000);
    expect(log).toEqual([]);
  });

  it("a press that starts while the opening is being applied keeps the card hidden", async () => {
    let pressing = false;
    let applied = () => {};
    const { life, state } = host({
      pressing: () => pressing,
      expand: () => new Promise<void>((resolve) => (applied = resolve)),
    });
    life.open(1);
    await vi.advanceTimersByTimeAsync(180);
    pressing = true;
    applied();
    await advance(0);
    expect(state.visible).toBe(false);
  });

  it("an older opening's frame does nothing once a newer one began", async () => {
    const { life, state } = host();
    life.open(0, true);
    await Promise.resolve();
    life.interrupt();
    await advance(0);
    expect(state.visible).toBe(false);
  });
});
