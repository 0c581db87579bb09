// The keymap editor's undo and redo stacks over a serial edit queue, a busy lock and a generation counter.
import { SerialEditQueue } from "./serialEditQueue";

/** What a running step is told: `signal` fires when a reset makes the step's outcome irrelevant. */
export interface EditContext {
  signal: AbortSignal;
}

export type UndoStep = (context: EditContext) => Promise<unknown>;
export type DoStep = (context: EditContext) => Promise<UndoStep>;

export interface UndoEntry {
  doStep: DoStep;
  undoStep: UndoStep;
}

export const EDIT_IN_PROGRESS_TEXT = "Another edit is already in progress";
/** One frame. */
const FLAG_NOTICE_MS = 16;

export interface EditHistorySnapshot {
  canUndo: boolean;
  canRedo: boolean;
}

export class EditHistory {
  private undoStack: UndoEntry[] = [];
  private redoStack: DoStep[] = [];
  private lockHolder: number | null = null;
  private lockSequence = 0;
  private waiters: Array<() => void> = [];
  private generation = 0;
  private resetController = new AbortController();
  private readonly queue = new SerialEditQueue();
  // The keypad step now running, whatever generation started it: a reset forgets the step's
  // outcome but not that the keypad is still busy with it, so the next step waits for it.
  private activeStep: Promise<void> = Promise.resolve();
  private listeners = new Set<() => void>();
  private snapshot: EditHistorySnapshot = { canUndo: false, canRedo: false };

  constructor(private readonly reportError: (error: unknown) => void) {}

  /** A failing error handler must not turn into a rejected run or a held lock. */
  private onError(error: unknown): void {
    try {
      this.reportError(error);
    } catch (e) {
      console.error("Edit error handler failed", e);
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): EditHistorySnapshot => this.snapshot;

  get busy(): boolean {
    return this.lockHolder !== null;
  }

  run = (doStep: DoStep): Promise<void> => {
    const generation = this.generation;
    return this.queue.enqueue(async () => {
      if (generation !== this.generation) return;
      const ticket = await this.takeLockWaiting(generation);
      if (ticket === null) return;
      try {
        await this.activeStep;
        if (generation !== this.generation) return;
        const undoStep = await this.startStep(() => doStep(this.context()));
        if (generation !== this.generation) return;
        this.undoStack.unshift({ doStep, undoStep });
        this.redoStack = [];
      } catch (e) {
        if (generation === this.generation) this.onError(e);
      } finally {
        this.releaseLock(ticket);
      }
    });
  };

  undo = async (): Promise<void> => {
    const ticket = this.refuseWhenBusy("undo invoked when existing operation in progress");
    if (ticket === null) return;
    const generation = this.generation;
    try {
      const entry = this.undoStack[0];
      if (!entry) return;
      try {
        await this.startStep(() => entry.undoStep(this.context()));
      } catch (e) {
        if (generation !== this.generation) return;
        console.error("Failed to undo", e);
        this.onError(e);
        return;
      }
      if (generation !== this.generation) return;
      this.undoStack.shift();
      this.redoStack.unshift(entry.doStep);
    } finally {
      this.releaseLock(ticket);
    }
  };

  redo = async (): Promise<void> => {
    const ticket = this.refuseWhenBusy("redo invoked when existing operation in progress");
    if (ticket === null) return;
    const generation = this.generation;
    try {
      const doStep = this.redoStack[0];
      if (!doStep) return;
      let undoStep: UndoStep;
      try {
        undoStep = await this.startStep(() => doStep(this.context()));
      } catch (e) {
        if (generation !== this.generation) return;
        console.error("Failed to redo", e);
        this.onError(e);
        return;
      }
      if (generation !== this.generation) return;
      this.redoStack.shift();
      this.undoStack.unshift({ doStep, undoStep });
    } finally {
      this.releaseLock(ticket);
    }
  };

  reset = (): void => {
    this.generation += 1;
    this.resetController.abort(new Error("edit history reset"));
    this.resetController = new AbortController();
    this.queue.reset();
    this.lockHolder = null;
    this.undoStack = [];
    this.redoStack = [];
    this.wakeWaiters();
    this.changed();
  };

  private context(): EditContext {
    return { signal: this.resetController.signal };
  }

  private startStep<T>(step: () => Promise<T>): Promise<T> {
    const running = Promise.resolve().then(step);
    this.activeStep = running.then(
      () => undefined,
      () => undefined,
    );
    return running;
  }

  private tryTakeLock(): number | null {
    if (this.lockHolder !== null) return null;
    this.lockSequence += 1;
    this.lockHolder = this.lockSequence;
    this.changed();
    return this.lockHolder;
  }

  /** Waits for the lock; null when a reset made the waiting generation stale. */
  private async takeLockWaiting(generation: number): Promise<number | null> {
    for (;;) {
      if (generation !== this.generation) return null;
      const ticket = this.tryTakeLock();
      if (ticket !== null) return ticket;
      await new Promise<void>((wake) => this.waiters.push(wake));
    }
  }

  private refuseWhenBusy(message: string): number | null {
    const ticket = this.tryTakeLock();
    if (ticket === null) {
      console.warn(message);
      this.onError(new Error(EDIT_IN_PROGRESS_TEXT));
    }
    return ticket;
  }

  private releaseLock(ticket: number): void {
    if (this.lockHolder !== ticket) return;
    this.lockHolder = null;
    this.wakeWaiters();
    this.changed();
  }

  private wakeWaiters(): void {
    const waiting = this.waiters;
    this.waiters = [];
    for (const wake of waiting) wake();
  }

  private changed(): void {
    const next = {
      canUndo: !this.busy && this.undoStack.length > 0,
      canRedo: !this.busy && this.redoStack.length > 0,
    };
    if (next.canUndo !== this.snapshot.canUndo || next.canRedo !== this.snapshot.canRedo) this.snapshot = next;
    this.noticeSoon();
  }

  // The flags are told at most once a frame, and only when they differ from what was last told: an edit the
  // keypad answers within the frame never redraws the page twice for the lock it held meanwhile, and never
  // holds its request back behind such a redraw.
  private told: EditHistorySnapshot = this.snapshot;
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;

  private noticeSoon(): void {
    if (this.noticeTimer !== undefined) return;
    this.noticeTimer = setTimeout(() => {
      this.noticeTimer = undefined;
      if (this.told === this.snapshot) return;
      this.told = this.snapshot;
      for (const listener of [...this.listeners]) listener();
    }, FLAG_NOTICE_MS);
  }
}
