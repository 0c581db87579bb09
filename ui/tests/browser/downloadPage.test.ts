import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Browser, BrowserContext, Page, Route } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DIST_DIR, RECORD_VIOLATIONS, launchChromium, requireDist, serveFolder, type StaticServer } from "./harness";

// The download page as a web host serves it, reading the application manifest from the store.
const UA = {
  windows:
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36",
  mac: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15",
  iphone:
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36",
};
const MANIFEST = "**/Lumivorne/app/latest.json";
const SHOTS = process.env.LV_E2E_OUTPUT ?? join(DIST_DIR, "..", "e2e-output");

const RELEASE = {
  version: "1.2.0",
  app_version: "1.2.0",
  platforms: {
    windows: {
      files: [
        { name: "Setup.exe", url: "https://dl.lumivorne.test/1.2.0/Setup.exe?token=abc" },
        { name: "Setup.msi", url: "https://dl.lumivorne.test/1.2.0/Setup.msi" },
      ],
    },
    macos: { files: [{ name: "Lumivorne.dmg", url: "https://dl.lumivorne.test/1.2.0/Lumivorne.dmg" }] },
  },
};

let browser: Browser;
let server: StaticServer;
let context: BrowserContext;
let page: Page;
let requests: number;

beforeAll(async () => {
  await requireDist();
  server = await serveFolder(DIST_DIR, { connect: ["https:"] });
  browser = await launchChromium();
  await mkdir(SHOTS, { recursive: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

afterEach(async () => {
  expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
  await context?.close();
});

const fulfil = (manifest: unknown) => (route: Route) =>
  route.fulfill({
    status: 200,
    contentType: "application/json",
    headers: { "Access-Control-Allow-Origin": "*" },
    body: JSON.stringify(manifest),
  });

async function openDownloadPage(
  userAgent: string,
  answer: (route: Route) => unknown,
  options: { scheme?: "light" | "dark"; fakeClock?: boolean; viewport?: { width: number; height: number } } = {},
) {
  context = await browser.newContext({
    userAgent,
    colorScheme: options.scheme ?? "light",
    viewport: options.viewport ?? { width: 1024, height: 640 },
  });
  page = await context.newPage();
  await page.addInitScript(RECORD_VIOLATIONS);
  // Paused an hour ahead before the page loads, so no timer of the page fires by the wall clock; the
  // jump fires nothing, since the page has no timer yet.
  if (options.fakeClock) {
    const start = Date.now();
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 3_600_000);
  }
  requests = 0;
  await page.route(MANIFEST, (route) => {
    requests++;
    return answer(route);
  });
  await page.goto(server.origin + "/download.html");
  await page.getByTestId("download-root").waitFor();
}

const card = () => page.getByTestId("download-card");
const linkOf = (testId: string) => page.getByTestId(testId).getAttribute("href");
const tagOf = (testId: string) => page.getByTestId(testId).evaluate((e) => e.tagName);

describe("download page in a browser", () => {
  it("on Windows offers the exe first and the msi second, and toggles the full list", async () => {
    await openDownloadPage(UA.windows, fulfil(RELEASE));
    await expect.poll(() => linkOf("download-windows_exe")).toBe("https://dl.lumivorne.test/1.2.0/Setup.exe?token=abc");
    expect(await linkOf("download-windows_msi")).toBe("https://dl.lumivorne.test/1.2.0/Setup.msi");
    expect(await card().locator("a").allTextContents()).toEqual(["下载 Windows (exe)", "下载 Windows (msi)"]);
    const exeLook = await page.getByTestId("download-windows_exe").getAttribute("class");
    expect(exeLook).toContain("bg-primary");
    expect(await page.getByTestId("download-windows_msi").getAttribute("class")).not.toContain("bg-primary");
    expect(await page.getByTestId("download-version").textContent()).toBe("1.2.0");
    expect(await page.title()).toBe("Vantrel Studio - Download");
    expect(await page.getByRole("img", { name: "Lumivorne" }).count()).toBe(1);

    const toggle = page.getByTestId("download-toggle-all");
    expect(await toggle.textContent()).toBe("显示全部下载");
    expect(await page.getByTestId("download-all").count()).toBe(0);
    await toggle.focus();
    await page.keyboard.press("Enter");
    await expect
      .poll(() => page.getByTestId("download-all").locator("li").allTextContents())
      .toEqual(["Windows (exe)", "Windows (msi)", "macOS"]);
    expect(await linkOf("download-all-macos")).toBe("https://dl.lumivorne.test/1.2.0/Lumivorne.dmg");
    expect(await toggle.textContent()).toBe("收起其他下载");
    await page.screenshot({ path: join(SHOTS, "download-page-windows-light.png") });
  });

  it("on a phone opens the full list at once, without a toggle", async () => {
    await openDownloadPage(UA.iphone, fulfil(RELEASE), { scheme: "dark", viewport: { width: 390, height: 760 } });
    await expect
      .poll(() => linkOf("download-all-windows_exe"))
      .toBe("https://dl.lumivorne.test/1.2.0/Setup.exe?token=abc");
    expect(await page.getByTestId("download-toggle-all").count()).toBe(0);
    expect(await card().locator("a").count()).toBe(3);
    await page.screenshot({ path: join(SHOTS, "download-page-phone-dark.png") });
  });

  it("on macOS dims its button when only Windows installers are listed", async () => {
    const windowsOnly = {
      version: "1.2.0",
      platforms: { windows: RELEASE.platforms.windows, mac: RELEASE.platforms.macos },
    };
    await openDownloadPage(UA.mac, fulfil(windowsOnly));
    await expect.poll(() => page.getByTestId("download-toggle-all").count()).toBe(1);
    expect(await tagOf("download-macos")).toBe("SPAN");
    expect(await page.getByTestId("download-macos").textContent()).toBe("下载 macOS");
  });

  it("keeps saying it is loading when the manifest lists no URL at all", async () => {
    await openDownloadPage(
      UA.windows,
      fulfil({ version: "1.2.0", platforms: { windows: { files: [{ name: "a.exe" }] } } }),
    );
    await expect.poll(() => page.getByTestId("download-version").textContent()).toBe("1.2.0");
    expect(await card().textContent()).toBe("正在获取下载链接…");
  });

  it("on Linux shows the full list and no platform button", async () => {
    await openDownloadPage(UA.linux, fulfil(RELEASE), { scheme: "dark" });
    await expect.poll(() => linkOf("download-all-windows_msi")).toBe("https://dl.lumivorne.test/1.2.0/Setup.msi");
    expect(await page.getByTestId("download-windows_exe").count()).toBe(0);
  });

  it("gives up after two attempts of 8 s each and says the links are unavailable", async () => {
    const held: Route[] = [];
    await openDownloadPage(UA.windows, (route) => void held.push(route), { fakeClock: true });
    await expect.poll(() => requests).toBe(1);
    await page.clock.runFor(7_999);
    expect(requests).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(() => requests).toBe(2);
    expect(await card().textContent()).toBe("正在获取下载链接…");
    await page.clock.runFor(8_000);
    await expect.poll(() => card().textContent()).toBe("暂时无法获取下载链接，请稍后再试。");
    expect(requests).toBe(2);
    await Promise.all(held.map((route) => route.abort().catch(() => undefined)));
  });

  it("takes one more attempt after a failed answer, and has no language provider", async () => {
    let answers = 0;
    await openDownloadPage(UA.windows, (route) =>
      answers++ === 0
        ? route.fulfill({ status: 503, headers: { "Access-Control-Allow-Origin": "*" } })
        : fulfil(RELEASE)(route),
    );
    await page.evaluate(() => localStorage.setItem("vantrel-studio-language", "en"));
    await page.reload();
    await expect.poll(() => linkOf("download-windows_exe")).toContain("Setup.exe");
    expect(await card().textContent()).toContain("显示全部下载");
  });
});
