// Reading the monitor's live data, paced by completion: a slow monitor never piles up requests.

/** Pause between the end of one round and the start of the next. */
export const LIVE_PAUSE_MS = 2000;
/** A round that takes longer is aborted and counts as failed. */
export const LIVE_TIMEOUT_MS = 2500;

export interface LiveRounds<T> {
  fetch(signal: AbortSignal): Promise<T>;
  onData(data: T): void;
  onFailure(error: unknown): void;
}

/** Starts the rounds at once; answers the function that stops them and aborts the running one. */
export function startLivePoll<T>(rounds: LiveRounds<T>): () => void {
  let stopped = false;
  let running: AbortController | null = null;
  let next: ReturnType<typeof setTimeout> | null = null;

  const round = async () => {
    next = null;
    const controller = new AbortController();
    running = controller;
    const timeout = setTimeout(
      () => controller.abort(new Error("The monitor did not answer in time")),
      LIVE_TIMEOUT_MS,
    );
    try {
      const data = await rounds.fetch(controller.signal);
      if (!stopped) rounds.onData(data);
    } catch (error) {
      if (!stopped) rounds.onFailure(error);
    } finally {
      clearTimeout(timeout);
      running = null;
    }
    if (!stopped) next = setTimeout(round, LIVE_PAUSE_MS);
  };

  void round();
  return () => {
    stopped = true;
    running?.abort();
    if (next !== null) clearTimeout(next);
  };
}
