// Renders the brand drawings beside this script into the PNG files the pages load from public/:
//   node art/render.mjs   (from ui/, with Debian's chromium installed)
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const PICTURES = [
  { svg: "logo.svg", png: "logo.png", width: 256, height: 256 },
  { svg: "lumivorne-text-black.svg", png: "lumivorne-text-black.png", width: 372, height: 72 },
  { svg: "lumivorne-text-white.svg", png: "lumivorne-text-white.png", width: 372, height: 72 },
];

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium" });
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  for (const picture of PICTURES) {
    const svg = readFileSync(join(here, picture.svg), "utf8");
    await page.setViewportSize({ width: picture.width, height: picture.height });
    await page.setContent(
      `<body style="margin:0;background:transparent">${svg.replace("<svg ", `<svg width="${picture.width}" height="${picture.height}" `)}</body>`,
    );
    await page.screenshot({ path: join(here, "..", "public", picture.png), omitBackground: true });
  }
} finally {
  await browser.close();
}
