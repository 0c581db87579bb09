// Builds a page fixture (fixtures/*.tsx, made of the UI's own code) into one script to run inside the app's page.
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { waitFor } from "./harness.mjs";

const root = resolve(import.meta.dirname, "../..");
const uiDir = join(root, "ui");
const requireFromUi = createRequire(join(uiDir, "package.json"));
const load = (name) => import(pathToFileURL(requireFromUi.resolve(name)).href);

const built = new Map();
// The licence notices are gathered by the application's own build; a fixture shows none.
const NOTICES_ID = "virtual:license-notices";
const fixtureNotices = {
  name: "fixture-license-notices",
  resolveId: (id) => (id === NOTICES_ID ? `\0${NOTICES_ID}` : null),
  load: (id) => (id === `\0${NOTICES_ID}` ? 'export const THIRD_PARTY_NOTICES = "";' : null),
};

/** The fixture `fixtures/<name>.tsx` as one classic script. */
export const fixtureScript = (name) => pageScript(join(import.meta.dirname, `fixtures/${name}.tsx`));

/** The module at `entry` (and what it imports) as one classic script for the app's page. */
export async function pageScript(entry) {
  if (built.has(entry)) return built.get(entry);
  const { build } = await load("vite");
  const react = (await load("@vitejs/plugin-react")).default;
  const tailwindcss = (await load("@tailwindcss/vite")).default;
  const modules = join(uiDir, "node_modules");
  const result = await build({
    configFile: false,
    root: uiDir,
    logLevel: "error",
    mode: "production",
    plugins: [react(), tailwindcss(), fixtureNotices],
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
  const script = output.find((chunk) => chunk.type === "chunk").code;
  // A page that imports a style sheet (fixtures/fixture.css) brings it along, after the page's own. The
  // page's security policy refuses style elements of a script's own; a constructed sheet is no such element.
  const css = output.filter((chunk) => chunk.type === "asset" && chunk.fileName.endsWith(".css")).map((chunk) => String(chunk.source));
  const code = css.length
    ? `{ const sheet = new CSSStyleSheet(); sheet.replaceSync(${JSON.stringify(css.join("\n"))}); document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet]; }\n${script}`
    : script;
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

/**
 * Moves the virtual clock of the fixture at `window[api]` (fixtures/virtualClock.ts) until the page shows
 * `until` or `limit` ms of it have passed, a step whenever `waiters` waits are pending; answers how far it
 * moved.
 */
export async function moveClock(driver, api, { until, limit, step = 500, waiters = 1 }) {
  await driver.executeScript(`window.${api}.run(arguments[0], arguments[1], arguments[2], arguments[3])`, step, limit, until, waiters);
  const { moved } = await waitFor(async () => {
    const progress = await driver.executeScript(`return window.${api}.moved()`);
    if (progress.error) throw new Error(progress.error);
    return progress.ended && progress;
  }, 60000, `the clock to reach ${until}`);
  return moved;
}
