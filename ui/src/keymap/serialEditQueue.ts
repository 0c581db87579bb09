// Runs queued tasks one after another; a failed task does not stop the ones behind it.
export class SerialEditQueue {
  private tail: Promise<unknown> = Promise.resolve();

  enqueue<T>(task: () => Promise<T>): Promise<T> {
    const outcome = this.tail.then(task, task);
    this.tail = outcome.catch(() => undefined);
    return outcome;
  }

  /** Starts a new, empty chain; tasks already on the old one still run. */
  reset(): void {
    this.tail = Promise.resolve();
  }
}
