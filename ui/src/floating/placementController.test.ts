import { describe, expect, it } from "vitest";
import type { FloatingEnvironment } from "./floatingCommands";
import type { CapsulePlacement, FloatingLayout, FloatingMonitor, FloatingRect } from "./geometry";
import { PlacementController, type PlacementBackEnd } from "./placementController";

const fullHd: FloatingMonitor = { area: { x: 0, y: 0, width: 1920, height: 1080 }, scale: 1 };

/** The back end's three placement commands over an environment the test changes. */
function backEnd(env: Partial<FloatingEnvironment> = {}) {
  const state: FloatingEnvironment = {
    cursor: { x: 0, y: 0 },
    monitors: [fullHd],
    placement: null,
    window: { x: 1772, y: 24, width: 124, height: 42 },
    scale: 1,
    ...env,
  };
  const frames: FloatingRect[] = [];
  const saved: CapsulePlacement[] = [];
  let failFrames = false;
  let pendingEnvironment: (() => void) | null = null;
  let holdEnvironment = false;
  const api: PlacementBackEnd = {
    getEnvironment: () =>
      holdEnvironment
        ? new Promise((resolve) => (pendingEnvironment = () => resolve(structuredClone(state))))
        : Promise.resolve(structuredClone(state)),
    applyFrame: async (frame) => {
      if (failFrames) throw "Floating window is closed";
      frames.push(frame);
    },
    savePlacement: async (p) => {
      saved.push(p);
    },
  };
  return {
    api,
    state,
    frames,
    saved,
    failFrames: (v: boolean) => (failFrames = v),
    hold: (v: boolean) => (holdEnvironment = v),
    release: () => pendingEnvironment?.(),
  };
}

function controller(api: PlacementBackEnd | null) {
  const shown: FloatingLayout[] = [];
  const errors: unknown[] = [];
  const c = new PlacementController(
    api,
    (l) => shown.push(l),
    (e) => errors.push(e),
  );
  return { c, shown, errors };
}

describe("placement steps", () => {
  it("adopts where the window is when nothing is stored, and saves that as the placement", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    expect(b.frames).toEqual([{ x: 1772, y: 24, width: 124, height: 42 }]);
    expect(b.saved).toEqual([{ edge: null, x: 1776, y: 28 }]);
  });

  it("moves to a stored placement and pulls it inside the margins", async () => {
    const b = backEnd({ placement: { edge: "right", x: 10, y: 5000 } });
    const { c } = controller(b.api);
    await c.reload();
    const x = 1920 - (50 * (2 / 3) + 8);
    expect(b.saved).toEqual([{ edge: "right", x, y: 1080 - (116 + 8) }]);
    expect(c.layout.vertical).toBe(true);
  });

  it("applies a frame only when it changed: opening the card changes only the detail window", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    await c.expand(true);
    expect(c.layout.detailFrame).not.toBeNull();
    await c.expand(false);
    expect(b.frames).toHaveLength(1);
  });

  it("docks a drag released 20 pixels below the top of the work area to the top, and saves it", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    c.startDrag();
    b.state.cursor = { x: 900, y: 28 + 50 / 3 };
    await c.move({ x: 0.5, y: 0.5 });
    expect(c.layout.placement.y).toBeCloseTo(28, 9);
    await c.finish({ x: 0.5, y: 0.5 }, false);
    expect(b.saved.at(-1)).toEqual({ edge: "top", x: 842, y: 8 });
  });

  it("leaves a drag released in the middle free where it was dropped", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    c.startDrag();
    b.state.cursor = { x: 960, y: 540 };
    await c.finish({ x: 0, y: 0 }, false);
    expect(b.saved.at(-1)).toEqual({ edge: null, x: 960, y: 540 });
  });

  it("puts a cancelled drag back at its start, whatever the cursor did", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    c.startDrag();
    b.state.cursor = { x: 500, y: 500 };
    await c.move({ x: 0.5, y: 0.5 });
    await c.finish({ x: 0.5, y: 0.5 }, true);
    expect(b.saved.at(-1)).toEqual({ edge: null, x: 1776, y: 28 });
    expect(b.frames.at(-1)).toEqual({ x: 1772, y: 24, width: 124, height: 42 });
  });

  it("drops a move while the previous one is still pending", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    await c.reload();
    b.hold(true);
    b.state.cursor = { x: 400, y: 400 };
    const first = c.move({ x: 0, y: 0 });
    await Promise.resolve();
    const second = c.move({ x: 1, y: 1 });
    await second;
    b.release();
    await first;
    b.hold(false);
    expect(c.layout.placement).toEqual({ edge: null, x: 400, y: 400 });
    await c.move({ x: 1, y: 1 });
    expect(c.layout.placement.x).toBeCloseTo(400 - 116, 9);
  });

  it("keeps the layout when the frame is refused, reports it, and goes on with the next step", async () => {
    const b = backEnd();
    const { c, errors } = controller(b.api);
    await c.reload();
    b.failFrames(true);
    await expect(c.dock("left")).rejects.toBe("Floating window is closed");
    expect(errors).toEqual(["Floating window is closed"]);
    expect(c.layout.placement.edge).toBeNull();
    b.failFrames(false);
    await c.dock("left");
    expect(c.layout.placement.edge).toBe("left");
  });

  it("fails a step when the environment lists no display", async () => {
    const b = backEnd({ monitors: [] });
    const { c, errors } = controller(b.api);
    await expect(c.reload()).rejects.toThrow("No display work area available");
    expect(errors).toHaveLength(1);
  });

  it("follows a work area that shrank, and applies nothing while the layout is unchanged", async () => {
    const b = backEnd();
    const { c, shown } = controller(b.api);
    await c.reload();
    await c.recheck();
    expect(b.frames).toHaveLength(1);
    b.state.monitors = [{ area: { x: 0, y: 0, width: 1280, height: 1024 }, scale: 1 }];
    await c.recheck();
    expect(c.layout.placement).toEqual({ edge: null, x: 1280 - 124, y: 28 });
    expect(shown).toHaveLength(2);
    expect(b.saved).toHaveLength(1);
  });

  it("does nothing once unmounted", async () => {
    const b = backEnd();
    const { c } = controller(b.api);
    c.dispose();
    await c.reload();
    await c.dock("top");
    expect(b.frames).toEqual([]);
  });

  it("lays itself out on the fallback display without the shell and calls nothing", async () => {
    const { c, shown } = controller(null);
    await c.reload();
    await c.expand(true);
    expect(shown).toHaveLength(1);
    expect(c.layout.placement).toEqual({ edge: null, x: 8, y: 8 });
    expect(c.layout.detailFrame).not.toBeNull();
    await c.dock("bottom");
    expect(c.layout.placement.edge).toBe("bottom");
  });
});
