// Every step that moves the capsule, run strictly one after another: the first placement, following a
// drag, snapping at its end, docking by button, opening room for the card and following display changes.
import type { FloatingEnvironment } from "./floatingCommands";
import {
  CAPSULE_SHADOW,
  type CapsulePlacement,
  type Edge,
  type FloatingLayout,
  type FloatingMonitor,
  type FloatingRect,
  type Point,
  constrainPlacement,
  dockPlacement,
  dragPlacement,
  fallbackMonitor,
  initialLayout,
  layoutFloating,
  monitorAt,
  snapPlacement,
} from "./geometry";

/** The back end's side of placing the capsule; absent outside the desktop shell. */
export interface PlacementBackEnd {
  getEnvironment(): Promise<FloatingEnvironment>;
  applyFrame(frame: FloatingRect): Promise<unknown>;
  savePlacement(placement: CapsulePlacement): Promise<unknown>;
}

export const RECHECK_MS = 3000;

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export class PlacementController {
  layout: FloatingLayout = initialLayout;
  monitor: FloatingMonitor = fallbackMonitor;
  expanded = false;
  private chain: Promise<unknown> = Promise.resolve();
  private mounted = true;
  private dragStart: CapsulePlacement | null = null;
  private moving = false;
  private frameApplied = false;

  constructor(
    private readonly backEnd: PlacementBackEnd | null,
    private readonly show: (layout: FloatingLayout) => void,
    private readonly onError: (error: unknown) => void,
  ) {}

  dispose(): void {
    this.mounted = false;
  }

  /** Where the window is (or the stored placement) becomes the capsule's placement, and is saved. */
  reload(): Promise<void> {
    return this.queueInShell(async (backEnd) => {
      const env = await backEnd.getEnvironment();
      const shadow = CAPSULE_SHADOW * env.scale;
      const placement = env.placement ?? { edge: null, x: env.window.x + shadow, y: env.window.y + shadow };
      const layout = await this.apply(placement, monitorAt(placement, env.monitors), false);
      await backEnd.savePlacement(layout.placement);
    });
  }

  expand(open: boolean): Promise<void> {
    return this.queue(async () => {
      await this.apply(this.layout.placement, this.monitor, open);
    });
  }

  startDrag(): void {
    this.dragStart = this.layout.placement;
  }

  /** Follows the cursor; a move that arrives while the previous one is pending is dropped. */
  move(grip: Point): Promise<void> {
    if (this.moving) return Promise.resolve();
    this.moving = true;
    return this.queueInShell(async (backEnd) => {
      const { cursor, monitors } = await backEnd.getEnvironment();
      const monitor = monitorAt(cursor, monitors);
      await this.apply(dragPlacement(cursor, grip, monitor), monitor, false);
    }).finally(() => {
      this.moving = false;
    });
  }

  /** Snaps where the drag ended, or puts the capsule back where the drag began when it was cancelled. */
  finish(grip: Point, cancelled: boolean): Promise<void> {
    return this.queue(async (backEnd) => {
      let placement = this.layout.placement;
      let monitor = this.monitor;
      if (cancelled && this.dragStart) {
        placement = this.dragStart;
        if (backEnd) monitor = monitorAt(placement, (await backEnd.getEnvironment()).monitors);
      } else if (backEnd) {
        const { cursor, monitors } = await backEnd.getEnvironment();
        monitor = monitorAt(cursor, monitors);
        placement = snapPlacement(dragPlacement(cursor, grip, monitor), monitor);
      }
      this.dragStart = null;
      const layout = await this.apply(placement, monitor, false);
      if (backEnd) await backEnd.savePlacement(layout.placement);
    });
  }

  /** Docks to an edge (or frees the capsule with null); an open card stays open. */
  dock(edge: Edge | null): Promise<void> {
    return this.queue(async (backEnd) => {
      const layout = await this.apply(
        dockPlacement(this.layout.placement, edge, this.monitor),
        this.monitor,
        this.expanded,
      );
      if (backEnd) await backEnd.savePlacement(layout.placement);
    });
  }

  /** Follows display changes (a display removed, a work area that shrank); saves nothing. */
  recheck(): Promise<void> {
    return this.queueInShell(async (backEnd) => {
      if (this.dragStart) return;
      const { monitors } = await backEnd.getEnvironment();
      const monitor = monitorAt(this.layout.placement, monitors);
      const placement = constrainPlacement(this.layout.placement, monitor);
      if (!sameJson(layoutFloating(placement, monitor, this.expanded), this.layout))
        await this.apply(placement, monitor, this.expanded);
    });
  }

  private async apply(placement: CapsulePlacement, monitor: FloatingMonitor, expanded: boolean) {
    const layout = layoutFloating(placement, monitor, expanded);
    if (this.backEnd && (!this.frameApplied || !sameJson(layout.frame, this.layout.frame))) {
      await this.backEnd.applyFrame(layout.frame);
      this.frameApplied = true;
    }
    if (this.mounted) {
      this.layout = layout;
      this.monitor = monitor;
      this.expanded = expanded;
      this.show(layout);
    }
    return layout;
  }

  /** Appends a step to the chain; it runs once all earlier ones settled, and only while mounted. */
  private queue(step: (backEnd: PlacementBackEnd | null) => Promise<void>): Promise<void> {
    const run = this.chain.then(() => (this.mounted ? step(this.backEnd) : undefined));
    // A failure is reported once; the chain goes on and the caller's own promise fails as well.
    this.chain = run.catch((error) => {
      if (this.mounted) this.onError(error);
    });
    return run;
  }

  /** A step that only means something with the back end: outside the shell it does nothing. */
  private queueInShell(step: (backEnd: PlacementBackEnd) => Promise<void>): Promise<void> {
    return this.queue(async (backEnd) => {
      if (backEnd) await step(backEnd);
    });
  }
}
