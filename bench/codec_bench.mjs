// Frame codec throughput with the UI's own framing code, in Node and inside the real application's web
// view: encode and decode, MB/s of payload.
import { join } from "node:path";
import { loadUiModule } from "./ui-module.mjs";
import { startApp, waitFor } from "../tests/e2e/harness.mjs";
import { pageScript } from "../tests/e2e/device-fixture.mjs";
import { recordFigure } from "./figures.mjs";

const MEASURE = join(import.meta.dirname, "codec-measure.ts");

const { measureCodec } = await loadUiModule("../bench/codec-measure.ts");
const inNode = measureCodec();

const app = await startApp();
let inPage;
try {
  await waitFor(async () => (await app.driver.executeScript("return document.readyState")) === "complete", 15000);
  await app.driver.manage().setTimeouts({ script: 120_000 });
  inPage = await app.driver.executeScript(`${await pageScript(MEASURE)}\nreturn lvPageFixture.measureCodec();`);
} finally {
  await app.stop();
}

const mb = (v) => v.toFixed(1).padStart(12);
console.log(`frame codec, MB/s of payload (UI framing.ts; Node ${process.version} and the application's web view)`);
console.log("case".padEnd(34) + "Node enc".padStart(12) + "Node dec".padStart(12) + "view enc".padStart(12) + "view dec".padStart(12));
inNode.forEach((row, i) =>
  console.log(row.name.padEnd(34) + mb(row.encode) + mb(row.decode) + mb(inPage[i].encode) + mb(inPage[i].decode)),
);
const fourKiB = inPage.find((row) => row.name === "4096 B, no special bytes");
recordFigure("codec.view.decode.mbs", fourKiB.decode);
recordFigure("codec.view.encode.mbs", fourKiB.encode);
process.exit(0);
