import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LIVE_PAUSE_MS, LIVE_TIMEOUT_MS, startLivePoll } from "./livePoll";

/** A monitor whose answers the test gives by hand; a round it never answers waits for its abort. */
function monitor() {
  const rounds: { signal: AbortSignal; answer: (v: number) => void; started: number }[] = [];
  const fetch = (signal: AbortSignal) =>
    new Promise<number>((resolve, reject) => {
      rounds.push({ signal, answer: resolve, started: Date.now() });
      signal.addEventListener("abort", () => reject(signal.reason));
    });
  return { rounds, fetch };
}

describe("live polling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("starts the next round 2 s after the previous one ended", async () => {
    const m = monitor();
    const data: number[] = [];
    const stop = startLivePoll({ fetch: m.fetch, onData: (d) => data.push(d), onFailure: () => {} });
    expect(m.rounds).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    m.rounds[0].answer(1);
    await vi.advanceTimersByTimeAsync(LIVE_PAUSE_MS - 1);
    expect(m.rounds).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(m.rounds).toHaveLength(2);
    expect(m.rounds[1].started - m.rounds[0].started).toBe(1000 + LIVE_PAUSE_MS);
    expect(data).toEqual([1]);
    stop();
  });

  it("aborts a round after 2.5 s, reports it failed, and keeps polling", async () => {
    const m = monitor();
    const failures: unknown[] = [];
    const stop = startLivePoll({ fetch: m.fetch, onData: () => {}, onFailure: (e) => failures.push(e) });
    await vi.advanceTimersByTimeAsync(LIVE_TIMEOUT_MS - 1);
    expect(m.rounds[0].signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(m.rounds[0].signal.aborted).toBe(true);
    expect(failures).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(LIVE_PAUSE_MS);
    expect(m.rounds).toHaveLength(2);
    stop();
  });

  it("stops: the running round is aborted, nothing more is reported and no round follows", async () => {
    const m = monitor();
    const seen: string[] = [];
    const stop = startLivePoll({
      fetch: m.fetch,
      onData: () => seen.push("data"),
      onFailure: () => seen.push("failure"),
    });
    stop();
    expect(m.rounds[0].signal.aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(m.rounds).toHaveLength(1);
    expect(seen).toEqual([]);
  });
});
