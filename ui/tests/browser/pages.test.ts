import { readFile } from "node:fs/promises";
import { join } from "node:path";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DIST_DIR, RECORD_VIOLATIONS, launchChromium, requireDist, serveFolder, type StaticServer } from "./harness";

let browser: Browser;
let server: StaticServer;
let context: BrowserContext;

beforeAll(async () => {
  await requireDist();
  server = await serveFolder(DIST_DIR);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

afterEach(async () => {
  await context?.close();
});

const LIGHT_BASE_100 = "rgb(255, 255, 255)";
const DARK_BASE_100 = "rgb(29, 35, 42)";

type Scheme = "light" | "dark";

async function openPage(options: {
  stored?: string | null;
  scheme: Scheme;
  blockStorage?: boolean;
  bridge?: boolean;
}): Promise<Page> {
  context = await browser.newContext({ colorScheme: options.scheme });
  const page = await context.newPage();
  await page.addInitScript(RECORD_VIOLATIONS);
  if (options.stored !== undefined && options.stored !== null) {
    await page.addInitScript((value) => localStorage.setItem("lv.theme", value), options.stored);
  }
  if (options.blockStorage) {
    await page.addInitScript(() => {
      const blocked = () => {
        throw new DOMException("storage is blocked", "SecurityError");
      };
      Storage.prototype.getItem = blocked;
      Storage.prototype.setItem = blocked;
    });
  }
  if (options.bridge) {
    // Stands in for the shell's command surface: records each command the page sends.
    await page.addInitScript(() => {
      const calls: string[] = [];
      (window as unknown as { __ipcCalls: string[] }).__ipcCalls = calls;
      (window as unknown as { __LV_IPC__: unknown }).__LV_IPC__ = {
        label: "main",
        on: () => () => undefined,
        send: (name: string) => {
          calls.push(name);
          return Promise.resolve("[true,null]");
        },
      };
    });
  }
  return page;
}

async function paintedTheme(page: Page) {
  return page.evaluate(() => ({
    attribute: document.documentElement.getAttribute("data-theme"),
    colorScheme: document.documentElement.style.colorScheme,
    background: getComputedStyle(document.body).backgroundColor,
    rendered: document.getElementById("root")?.childElementCount ?? -1,
  }));
}

describe("theme before the first paint", () => {
  // With every script module blocked only the inline head script and the style sheet act on the page.
  it.each([
    ["dark", "light", "dark"],
    ["dark", "dark", "dark"],
    ["light", "dark", "light"],
    ["system", "dark", "dark"],
    ["system", "light", "light"],
    [null, "dark", "dark"],
    [null, "light", "light"],
    ["purple", "dark", "light"],
  ] as const)("stored %j, system %s: first paint is %s", async (stored, scheme, expected) => {
    for (const path of ["/", "/download.html"]) {
      const page = await openPage({ stored, scheme });
      await page.route("**/assets/*.js", (route) => route.abort());
      await page.goto(server.origin + path);
      const painted = await paintedTheme(page);
      expect(painted).toEqual({
        attribute: expected,
        colorScheme: expected,
        background: expected === "dark" ? DARK_BASE_100 : LIGHT_BASE_100,
        rendered: 0,
      });
      await context.close();
    }
  });

  it("falls back to light when local storage is blocked, and the page still renders", async () => {
    const page = await openPage({ scheme: "dark", blockStorage: true });
    await page.route("**/assets/*.js", (route) => route.abort());
    await page.goto(server.origin + "/");
    expect(await paintedTheme(page)).toEqual({
      attribute: "light",
      colorScheme: "",
      background: LIGHT_BASE_100,
      rendered: 0,
    });

    await page.unrouteAll();
    await page.reload();
    await page.getByTestId("app-root").waitFor();
    // Dialogs stand as children of the body, beside the app's root.
    await page.locator("body > dialog[open]").first().waitFor();
    expect(await page.locator("body > dialog[open]").first().textContent()).toContain("欢迎使用 Lumivorne Studio");
  });

  it("an unknown stored word paints light first, then the theme module follows the system", async () => {
    const page = await openPage({ stored: "purple", scheme: "dark" });
    await page.goto(server.origin + "/");
    await page.getByTestId("app-root").waitFor();
    expect((await paintedTheme(page)).attribute).toBe("dark");
  });

  it("with the system preference, a change of the system scheme re-themes the open page", async () => {
    const page = await openPage({ stored: "system", scheme: "light" });
    await page.goto(server.origin + "/");
    await page.getByTestId("app-root").waitFor();
    await page.emulateMedia({ colorScheme: "dark" });
    await expect.poll(async () => (await paintedTheme(page)).background).toBe(DARK_BASE_100);
  });

  it("with the light preference, a change of the system scheme changes nothing", async () => {
    const page = await openPage({ stored: "light", scheme: "light" });
    await page.goto(server.origin + "/");
    await page.getByTestId("app-root").waitFor();
    await page.emulateMedia({ colorScheme: "dark" });
    await page.waitForTimeout(200);
    expect((await paintedTheme(page)).attribute).toBe("light");
  });
});

describe("window roles", () => {
  it.each([
    ["/", "app-root", false, ["transport_close"]],
    ["/?window=floating", "floating-root", true, []],
    ["/?window=floating-detail", "floating-detail-root", true, []],
    ["/?window=floatin", "app-root", false, ["transport_close"]],
  ] as const)("%s renders %s", async (path, testId, floating, commands) => {
    const page = await openPage({ scheme: "light", bridge: true });
    await page.goto(server.origin + path);
    await page.getByTestId(testId).waitFor();
    const state = await page.evaluate(() => ({
      floating: document.body.classList.contains("lv-floating"),
      calls: (window as unknown as { __ipcCalls: string[] }).__ipcCalls,
      lang: document.documentElement.lang,
      violations: (window as unknown as { __violations: string[] }).__violations,
    }));
    // The main role closes a stale connection before anything else; the floating roles never do.
    expect({ ...state, calls: state.calls.slice(0, commands.length) }).toEqual({
      floating,
      calls: [...commands],
      lang: "zh-CN",
      violations: [],
    });
    if (floating) expect(state.calls).not.toContain("transport_close");
    if (floating) {
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(background).toBe("rgba(0, 0, 0, 0)");
    }
  });

  it("the main page without a command surface still renders, in Chinese, with the stored language written", async () => {
    const page = await openPage({ scheme: "light" });
    const errors: string[] = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(server.origin + "/");
    await page.getByTestId("app-root").waitFor();
    expect(await page.getByTestId("app-root").textContent()).toContain("尚未连接键盘");
    expect(await page.evaluate(() => localStorage.getItem("vantrel-studio-language"))).toBe("zh");
    expect(errors).toEqual([]);
  });
});

describe("page frames", () => {
  it("both pages carry the same inline theme script and no other inline script", async () => {
    const inlineScripts = async (name: string) => {
      const html = await readFile(join(DIST_DIR, name), "utf8");
      return [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    };
    const main = await inlineScripts("index.html");
    const download = await inlineScripts("download.html");
    expect(main).toHaveLength(1);
    expect(download).toEqual(main);
  });

  it("the main page head is in the expected order", async () => {
    const html = await readFile(join(DIST_DIR, "index.html"), "utf8");
    const head = html.slice(html.indexOf("<head>"), html.indexOf("</head>"));
    const order = [
      ...head.matchAll(
        /<(meta charset|link rel="icon"|meta name="viewport"|title|script>|script type="module"|link rel="modulepreload"|link rel="stylesheet")/g,
      ),
    ]
      .map((m) => m[1])
      // One preload per chunk the pages share, however many the build splits them into.
      .filter((kind, i, all) => kind !== all[i - 1]);
    expect(order).toEqual([
      "meta charset",
      'link rel="icon"',
      'meta name="viewport"',
      "title",
      "script>",
      'script type="module"',
      'link rel="modulepreload"',
      'link rel="stylesheet"',
    ]);
    expect(head).toContain("<title>Lumivorne Studio</title>");
    expect(head).toContain('href="/logo.png"');
  });

  it("each page names its own icon, and the icon is served", async () => {
    const icons: Record<string, { type: string; href: string }> = {};
    for (const file of ["index.html", "download.html"]) {
      const html = await readFile(join(DIST_DIR, file), "utf8");
      const link = html.match(/<link rel="icon" type="([^"]+)" href="([^"]+)"/);
      icons[file] = { type: link?.[1] ?? "", href: link?.[2] ?? "" };
    }
    expect(icons).toEqual({
      "index.html": { type: "image/png", href: "/logo.png" },
      "download.html": { type: "image/svg+xml", href: "/firmware-logo.svg" },
    });
    const svg = await readFile(join(DIST_DIR, "firmware-logo.svg"), "utf8");
    expect(svg).toContain("<svg");
  });

  it("the Inter font loads from /Inter.woff2 with every weight", async () => {
    const page = await openPage({ scheme: "light" });
    await page.goto(server.origin + "/");
    await page.getByTestId("app-root").waitFor();
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return Promise.all(
        ["400", "500", "600", "700"].map(async (w) => (await document.fonts.load(`${w} 16px Inter`)).length > 0),
      );
    });
    expect(loaded).toEqual([true, true, true, true]);
  });
});
