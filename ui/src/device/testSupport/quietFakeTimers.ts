import { afterEach, beforeEach, vi } from "vitest";

/** Fake timers in every test of the file, with the RPC client's console diagnostics kept quiet. */
export function installQuietFakeTimers(): void {
  beforeEach(() => {
    vi.useFakeTimers();
    for (const level of ["debug", "error", "warn"] as const)
      vi.spyOn(console, level).mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });
}
