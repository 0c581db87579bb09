// Builds a page fixture (fixtures/*.tsx, made of the UI's own code) into one script to run inside the app's page.
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const root = resolve(import.meta.dirname, "../..");
const uiDir = join(root, "ui");
const requireFromUi = createRequire(join(uiDir, "package.json"));
const load = (name) => import(pathToFileURL(requireFromUi.resolve(name)).href);

const built = new Map();

/** The fixture `fixtures/<name>.tsx` as one classic script. */
export const fixtureScript = (name) => pageScript(join(import.meta.dirname, `fixtures/${name}.tsx`));

/** The module at `entry` (and what it imports) as one classic script for the app's page. */
export async function pageScript(entry) {
  if (built.has(entry)) return built.get(entry);
  const { build } = await load("vite");
  const react = (await load("@vitejs/plugin-react")).default;
  const modules = join(uiDir, "node_modules");
  const result = await build({
    configFile: false,
    root: uiDir,
    logLevel: "error",
    mode: "production",
    plugins: [react()],
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    resolve: {
      alias: [
        { find: /^react-dom(\/.*)?$/, replacement: `${modules}/react-dom$1` },
        { find: /^react(\/.*)?$/, replacement: `${modules}/react$1` },
      ],
    },
    build: {
      write: false,
      minify: false,
      lib: { entry, formats: ["iife"], name: "lvPageFixture" },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result).output;
  const code = output.find((chunk) => chunk.type === "chunk").code;
  built.set(entry, code);
  return code;
}

/** The device fixture's script, which sets window.lvDevice. */
export const deviceFixtureScript = () => fixtureScript("device-page");

/** Runs the fixture in the page and mounts the connect dialog. */
export async function mountDeviceFixture(driver) {
  const script = await deviceFixtureScript();
  await driver.executeScript(`${script}\nwindow.lvDevice.mount(); return true;`);
}
