// Loads one of the UI's TypeScript modules in Node, bundled by the UI's own Vite.
import { createRequire } from "node:module";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const uiDir = resolve(import.meta.dirname, "../ui");
const requireFromUi = createRequire(join(uiDir, "package.json"));

export async function loadUiModule(relativePath) {
  const { build } = await import(pathToFileURL(requireFromUi.resolve("vite")).href);
  const result = await build({
    configFile: false,
    root: uiDir,
    logLevel: "error",
    build: { write: false, minify: false, lib: { entry: join(uiDir, relativePath), formats: ["es"], fileName: "module" } },
  });
  const chunk = (Array.isArray(result) ? result[0] : result).output.find((c) => c.type === "chunk");
  const dir = mkdtempSync(join(tmpdir(), "lv-bench-"));
  const file = join(dir, "module.mjs");
  writeFileSync(file, chunk.code);
  try {
    return await import(pathToFileURL(file).href);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
