import { defineConfig } from "vitest/config";

// Browser tests: Debian's chromium driven by playwright-core against the built pages.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A condition the page reaches after a few frames; a busy machine can hold chromium to a few frames a second.
    expect: { poll: { timeout: 10_000 } },
  },
});
