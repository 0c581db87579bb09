import { defineConfig } from "vitest/config";

// Browser tests: Debian's chromium driven by playwright-core against the built pages.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
