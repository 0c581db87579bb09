import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EDIT_IN_PROGRESS_TEXT, EditHistory, type DoStep, type EditContext } from "./editHistory";

// A keypad that answers every write after `ms`; the log shows the order in which writes start and end.
function keypad() {
  const log: string[] = [];
  const write = (what: string, ms: number, fail = false) =>
    new Promise<void>((resolve, reject) => {
      log.push(`start ${what}`);
      setTimeout(() => {
        log.push(`end ${what}`);
        if (fail) reject(new Error(`${what} refused`));
        else resolve();
      }, ms);
    });
  const edit =
    (name: string, ms = 100, opts: { fail?: boolean; undoFails?: () => boolean } = {}): DoStep =>
    async () => {
      await write(name, ms, opts.fail);
      return async () => write(`undo ${name}`, ms, opts.undoFails?.() ?? false);
    };
  return { log, write, edit };
}

let errors: unknown[];
let history: EditHistory;
const messages = () => errors.map((e) => (e as Error).message);

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  errors = [];
  history = new EditHistory((e) => errors.push(e));
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("run", () => {
  it("runs edits submitted back to back one after the other and stacks them newest first", async () => {
    const k = keypad();
    const first = history.run(k.edit("a", 100));
    const second = history.run(k.edit("b", 50));
    await vi.advanceTimersByTimeAsync(100);
    expect(k.log).toEqual(["start a", "end a", "start b"]);
    await vi.advanceTimersByTimeAsync(50);
    await Promise.all([first, second]);
    expect(history.getSnapshot()).toEqual({ canUndo: true, canRedo: false });

    void history.undo();
    await vi.advanceTimersByTimeAsync(100);
    void history.undo();
    await vi.advanceTimersByTimeAsync(100);
    expect(k.log.slice(4)).toEqual(["start undo b", "end undo b", "start undo a", "end undo a"]);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });
  });

  it("keeps going after a failed edit and reports it once; the failure records nothing", async () => {
    const k = keypad();
    const failed = history.run(k.edit("bad", 10, { fail: true }));
    const next = history.run(k.edit("good", 10));
    await vi.advanceTimersByTimeAsync(20);
    await expect(failed).resolves.toBeUndefined();
    await next;
    expect(messages()).toEqual(["bad refused"]);
    expect(k.log).toEqual(["start bad", "end bad", "start good", "end good"]);
    void history.undo();
    await vi.advanceTimersByTimeAsync(10);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });
  });

  it("empties the redo stack on a successful edit and leaves it after a failed one", async () => {
    const k = keypad();
    await runNow(history.run(k.edit("a", 10)));
    await runNow(history.undo());
    expect(history.getSnapshot().canRedo).toBe(true);

    await runNow(history.run(k.edit("fails", 10, { fail: true })));
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });

    await runNow(history.run(k.edit("b", 10)));
    expect(history.getSnapshot()).toEqual({ canUndo: true, canRedo: false });
  });
});

describe("undo and redo", () => {
  it.each([
    ["undo", "undo invoked when existing operation in progress"],
    ["redo", "redo invoked when existing operation in progress"],
  ] as const)("%s while an edit runs is refused and changes nothing", async (which, logged) => {
    const k = keypad();
    await runNow(history.run(k.edit("a", 10)));
    await runNow(history.run(k.edit("b", 10)));
    await runNow(history.undo());
    const running = history.run(k.edit("c", 100));
    await vi.advanceTimersByTimeAsync(1);
    expect(history.busy).toBe(true);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: false });

    await history[which]();
    expect(messages()).toEqual([EDIT_IN_PROGRESS_TEXT]);
    expect(console.warn).toHaveBeenCalledWith(logged);
    expect(k.log.filter((l) => l.startsWith("start"))).toEqual(["start a", "start b", "start undo b", "start c"]);

    await vi.advanceTimersByTimeAsync(100);
    await running;
    expect(history.getSnapshot()).toEqual({ canUndo: true, canRedo: false });
  });

  it("a failed undo or redo keeps its entry so it can be tried again", async () => {
    const k = keypad();
    let undoFails = true;
    await runNow(history.run(k.edit("a", 10, { undoFails: () => undoFails })));
    await runNow(history.undo());
    expect(messages()).toEqual(["undo a refused"]);
    expect(console.error).toHaveBeenCalledWith("Failed to undo", expect.any(Error));
    expect(history.getSnapshot()).toEqual({ canUndo: true, canRedo: false });

    undoFails = false;
    await runNow(history.undo());
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });

    let redoFails = true;
    const again = new EditHistory((e) => errors.push(e));
    const flaky: DoStep = async () => {
      await k.write("flaky", 10, redoFails && k.log.includes("end flaky"));
      return async () => k.write("undo flaky", 10);
    };
    await runNow(again.run(flaky));
    await runNow(again.undo());
    await runNow(again.redo());
    expect(messages()).toEqual(["undo a refused", "flaky refused"]);
    expect(again.getSnapshot()).toEqual({ canUndo: false, canRedo: true });
    redoFails = false;
    await runNow(again.redo());
    expect(again.getSnapshot()).toEqual({ canUndo: true, canRedo: false });
  });

  it("redo runs the do step again and records the undo step of that new run", async () => {
    // A layer addition: the keypad picks the index, the undo removes whatever index it was.
    const removed: number[] = [];
    let nextIndex = 4;
    const addLayer: DoStep = async () => {
      const index = nextIndex++;
      return async () => void removed.push(index);
    };
    await runNow(history.run(addLayer));
    await runNow(history.undo());
    await runNow(history.redo());
    await runNow(history.undo());
    expect(removed).toEqual([4, 5]);
  });

  it("do nothing with empty stacks", async () => {
    await history.undo();
    await history.redo();
    expect(errors).toEqual([]);
    expect(history.busy).toBe(false);
  });
});

describe("reset", () => {
  it("drops the running edit's result and failure and never runs an edit queued before it", async () => {
    const k = keypad();
    const contexts: EditContext[] = [];
    const watched: DoStep = async (context) => {
      contexts.push(context);
      await k.write("running", 100, true);
      return async () => undefined;
    };
    const running = history.run(watched);
    const queued = history.run(k.edit("queued", 10));
    await vi.advanceTimersByTimeAsync(50);

    history.reset();
    expect(contexts[0].signal.aborted).toBe(true);
    expect(history.busy).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    await Promise.all([running, queued]);

    expect(k.log).toEqual(["start running", "end running"]);
    expect(errors).toEqual([]);
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: false });
  });

  it("keeps the keypad serial: an edit after a reset waits for the edit still running", async () => {
    const k = keypad();
    const old = history.run(k.edit("old", 100));
    await vi.advanceTimersByTimeAsync(40);
    history.reset();
    const fresh = history.run(k.edit("fresh", 10));
    await vi.advanceTimersByTimeAsync(30);
    expect(k.log).toEqual(["start old"]);
    expect(history.busy).toBe(true);

    await vi.advanceTimersByTimeAsync(30);
    expect(k.log).toEqual(["start old", "end old", "start fresh"]);
    // The old edit's release did not free the lock of the fresh one.
    expect(history.busy).toBe(true);
    await vi.advanceTimersByTimeAsync(10);
    await Promise.all([old, fresh]);
    expect(history.busy).toBe(false);
    expect(history.getSnapshot()).toEqual({ canUndo: true, canRedo: false });

    // Only the fresh edit was recorded.
    await runNow(history.undo());
    await runNow(history.undo());
    expect(k.log.filter((l) => l.startsWith("start undo"))).toEqual(["start undo fresh"]);
  });

  it("an undo running during a reset keeps its entry out of both stacks", async () => {
    const k = keypad();
    await runNow(history.run(k.edit("a", 10)));
    const undoing = history.undo();
    await vi.advanceTimersByTimeAsync(5);
    history.reset();
    const fresh = history.run(k.edit("b", 10));
    await vi.advanceTimersByTimeAsync(5);
    await undoing;
    expect(k.log.slice(-2)).toEqual(["end undo a", "start b"]);
    await vi.advanceTimersByTimeAsync(10);
    await fresh;
    await runNow(history.undo());
    expect(history.getSnapshot()).toEqual({ canUndo: false, canRedo: true });
    await runNow(history.redo());
    expect(k.log.filter((l) => l === "start b")).toHaveLength(2);
  });
});

async function runNow(operation: Promise<void>): Promise<void> {
  await vi.runAllTimersAsync();
  await operation;
}

describe("error handler", () => {
  it("a throwing handler neither rejects the run nor keeps the lock", async () => {
    const throwing = new EditHistory(() => {
      throw new Error("handler broke");
    });
    const k = keypad();
    const failed = throwing.run(k.edit("bad", 10, { fail: true }));
    await vi.advanceTimersByTimeAsync(10);
    await expect(failed).resolves.toBeUndefined();
    expect(throwing.busy).toBe(false);
  });
});
