// The key-value catalogue in the application's web view: building it, and one search keystroke over
// all options (search, rank and cut), beside a plain array filter over the same search texts.
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { fixtureScript } from "../tests/e2e/device-fixture.mjs";
import { fullOrShort } from "./figures.mjs";

const ROUNDS = fullOrShort(1000, 20);

const app = await startApp();
try {
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000);
  await app.driver.manage().setTimeouts({ script: 120_000 });
  const script = await fixtureScript("key-catalog-page");
  const r = await app.driver.executeScript(`${script}\nreturn window.lvKeyCatalog.run(${ROUNDS});`);
  console.log(`key-value catalogue in the web view (${r.options} options, median of ${ROUNDS} samples)`);
  console.log(`${"catalogue build".padEnd(40)}${r.buildMs.toFixed(4).padStart(10)} ms`);
  console.log(`${"search keystroke (filter, rank, cut)".padEnd(40)}${r.searchMs.toFixed(4).padStart(10)} ms`);
  console.log(`${"plain array filter, same strings".padEnd(40)}${r.plainFilterMs.toFixed(4).padStart(10)} ms`);
} finally {
  await app.stop();
}
