import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { readdirSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { resolve } from "node:path";
import { licenseNotices } from "./scripts/licenseNotices.ts";

const unitTests = ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.ts"];
// Read only for a test run: a build or the dev server loads this file too.
const mockingTests = !process.env.VITEST
  ? []
  : ["src", "scripts"]
      .flatMap((folder) => readdirSync(resolve(__dirname, folder), { recursive: true }).map((f) => `${folder}/${f}`))
      .filter(
        (file) => /\.test\.tsx?$/.test(file) && readFileSync(resolve(__dirname, file), "utf8").includes("vi.mock("),
      );

export default defineConfig({
  plugins: [
    react(),
    tailwindcss(),
    licenseNotices({
      nativeSources: process.env.LV_NATIVE_NOTICE_SOURCES,
      // The Inter font in public/ ships beside the bundle; its licence is its package's.
      extraPackages: [resolve(__dirname, "node_modules/@fontsource-variable/inter")],
      supplements: resolve(__dirname, "licenses"),
    }),
  ],
  resolve: {
    alias: [
      {
        find: /^use-sync-external-store\/shim(\/index\.js)?$/,
        replacement: resolve(__dirname, "src/toolkit/useSyncExternalStoreShim.ts"),
      },
    ],
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The shell hashes every script for its security policy; inline modules would escape that.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(__dirname, "index.html"),
        download: resolve(__dirname, "download.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    // Worker threads start faster than the default child processes; every file still gets its own context.
    pool: "threads",
    // Vitest keeps one core back for its own thread, which needs little: on two cores that halved the run.
    maxWorkers: availableParallelism(),
    setupFiles: ["src/toolkit/testSupport/waitLimits.ts"],
    // A limit for a test that hangs; a busy machine can take several seconds over a first render.
    testTimeout: 30_000,
    // Hooks start the keypad simulator or the loopback store: separate processes, as slow as a test's steps.
    hookTimeout: 30_000,
    // A fresh DOM and module graph per file cost more than half the run. Files share them, except those that
    // mock a module: a mock takes only in a module graph of the file's own.
    projects: [
      { extends: true, test: { name: "shared", include: unitTests, exclude: mockingTests, isolate: false } },
      { extends: true, test: { name: "own", include: mockingTests } },
    ],
  },
});
