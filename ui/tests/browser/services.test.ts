import type { Browser, BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { RECORD_VIOLATIONS, buildServicesFixture, launchChromium, serveFolder, type StaticServer } from "./harness";

let browser: Browser;
let server: StaticServer;
let fixture: Awaited<ReturnType<typeof buildServicesFixture>>;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  fixture = await buildServicesFixture();
  server = await serveFolder(fixture.dir);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
  await fixture?.dispose();
});

async function openFixture(options: { fakeClock: boolean }) {
  context = await browser.newContext();
  page = await context.newPage();
  await page.addInitScript(RECORD_VIOLATIONS);
  const start = new Date("2025-03-01T10:00:00Z");
  // Paused before the page loads: pausing after a round trip to read the page's time could land in its past.
  // The installed clock runs until the pause, so the pause lies an hour ahead, beyond any round trip; no
  // timer exists before the page loads, so the jump fires nothing.
  if (options.fakeClock) {
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start.getTime() + 3_600_000);
  }
  await page.goto(server.origin + "/");
  await page.waitForFunction(() => window.fixture !== undefined);
}

afterEach(async () => {
  expect(await page.evaluate(() => (window as unknown as { __violations: string[] }).__violations)).toEqual([]);
  await context?.close();
});

const toastTexts = () => page.locator('[data-testid="toast-stack"] > *').allTextContents();

describe("toasts", () => {
  beforeEach(() => openFixture({ fakeClock: true }));

  it("close by themselves after 3 s, 5 s for errors, never when sticky", async () => {
    await page.evaluate(() => {
      window.fixture.showToast("出错了", "error");
      window.fixture.showToast("普通消息");
      window.fixture.showToast("一直在", "success", { sticky: true });
    });
    await expect.poll(toastTexts).toEqual(["出错了", "普通消息", "一直在"]);
    expect(await page.getByRole("alert").textContent()).toBe("出错了");
    expect(await page.getByRole("status").allTextContents()).toEqual(["普通消息", "一直在"]);
    expect(await page.getByTestId("toast-stack").getAttribute("aria-live")).toBe("polite");

    await page.clock.runFor(2990);
    await page.waitForTimeout(300);
    expect(await toastTexts()).toEqual(["出错了", "普通消息", "一直在"]);

    await page.clock.runFor(20);
    await expect.poll(toastTexts).toEqual(["出错了", "一直在"]);

    await page.clock.runFor(1970);
    await page.waitForTimeout(300);
    expect(await toastTexts()).toEqual(["出错了", "一直在"]);

    await page.clock.runFor(20);
    await expect.poll(toastTexts).toEqual(["一直在"]);

    await page.clock.runFor(600_000);
    await page.waitForTimeout(300);
    expect(await toastTexts()).toEqual(["一直在"]);
  });

  it("close once by their close button, even when pressed twice", async () => {
    await page.evaluate(() => {
      window.fixture.showToast("第一条", "success", { sticky: true });
      window.fixture.showToast("第二条", "info", { sticky: true });
    });
    await expect.poll(toastTexts).toEqual(["第一条", "第二条"]);
    const close = page.getByRole("status").filter({ hasText: "第一条" }).getByRole("button", { name: "关闭" });
    await close.evaluate((button: HTMLButtonElement) => {
      button.click();
      button.click();
    });
    await expect.poll(toastTexts).toEqual(["第二条"]);
    await page.evaluate(() => window.fixture.showToast("第三条", "info", { sticky: true }));
    await expect.poll(toastTexts).toEqual(["第二条", "第三条"]);
  });
});

describe("dialog frame", () => {
  beforeEach(() => openFixture({ fakeClock: false }));

  const dialogOpen = () => page.evaluate(() => document.querySelector("dialog")?.open ?? false);
  const closeCount = () => page.evaluate(() => window.fixture.closeCount());
  const pressBackdrop = () => page.mouse.click(4, 4);

  // An exit animation on a starved machine can outlast a poll's second; the close event is the real signal.
  async function closesAfter(action: () => Promise<unknown>) {
    await page.evaluate(() => {
      const dialog = document.querySelector("dialog")!;
      (window as unknown as { dialogClosed: Promise<void> }).dialogClosed = new Promise<void>((resolve) =>
        dialog.addEventListener("close", () => resolve(), { once: true }),
      );
    });
    await action();
    await page.evaluate(() => (window as unknown as { dialogClosed: Promise<void> }).dialogClosed);
    expect(await dialogOpen()).toBe(false);
  }

  async function openWith(closeOnOutside: boolean, userClosable?: boolean) {
    await page.evaluate((settings) => window.fixture.setDialog({ open: true, ...settings }), {
      closeOnOutside,
      userClosable,
    });
    await expect.poll(dialogOpen).toBe(true);
    await page.waitForTimeout(350);
  }

  it("a dialog the user may not close ignores Escape, its cancel event and backdrop presses", async () => {
    await openWith(true, false);
    expect(await page.getByRole("dialog", { name: "对话框" }).isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await pressBackdrop();
    await page.evaluate(() =>
      document.querySelector("dialog")!.dispatchEvent(new Event("cancel", { cancelable: true })),
    );
    await page.waitForTimeout(400);
    expect(await dialogOpen()).toBe(true);
    expect(await page.getByRole("button", { name: "关闭" }).count()).toBe(1);
    expect(await closeCount()).toBe(0);
  });

  it("with outside presses off, the backdrop is ignored but Escape closes it once", async () => {
    await openWith(false);
    await pressBackdrop();
    await page.waitForTimeout(300);
    expect(await dialogOpen()).toBe(true);
    await closesAfter(() => page.keyboard.press("Escape"));
    expect(await closeCount()).toBe(1);
  });

  it("with outside presses on, a backdrop press closes it but a press inside does not", async () => {
    await openWith(true);
    await page.getByText("内容").click();
    await page.waitForTimeout(300);
    expect(await dialogOpen()).toBe(true);
    await closesAfter(pressBackdrop);
    expect(await closeCount()).toBe(1);
  });

  it("setting open to false closes it after the exit animation and reports onClose once", async () => {
    await openWith(false);
    const elapsed = await page.evaluate(async () => {
      const dialog = document.querySelector("dialog")!;
      const started = performance.now();
      const closed = new Promise<number>((resolve) =>
        dialog.addEventListener("close", () => resolve(performance.now() - started), { once: true }),
      );
      window.fixture.setDialog({ open: false, closeOnOutside: false });
      return closed;
    });
    expect(elapsed).toBeGreaterThanOrEqual(100);
    expect(elapsed).toBeLessThan(3000);
    await expect.poll(closeCount).toBe(1);
    await page.waitForTimeout(300);
    expect(await closeCount()).toBe(1);
  });

  it("the title close button closes it with its accessible name", async () => {
    await openWith(false);
    await closesAfter(() => page.getByRole("button", { name: "关闭" }).click());
    expect(await closeCount()).toBe(1);
  });
});

describe("tooltip", () => {
  beforeEach(() => openFixture({ fakeClock: true }));

  const tooltipVisible = async () => (await page.getByRole("tooltip").count()) > 0;

  it("opens 400 ms after hovering and closes 300 ms after leaving", async () => {
    // A pointer that has moved over the page before reaching the trigger, as a real one has.
    await page.mouse.move(600, 400);
    await page.mouse.move(620, 420);
    await page.getByTestId("tooltip-trigger").hover();
    await page.clock.runFor(390);
    await page.waitForTimeout(100);
    expect(await tooltipVisible()).toBe(false);
    await page.clock.runFor(20);
    await expect.poll(tooltipVisible).toBe(true);
    expect(await page.getByRole("tooltip").textContent()).toBe("提示文字");

    await page.mouse.move(600, 500);
    await page.clock.runFor(290);
    await page.waitForTimeout(100);
    expect(await tooltipVisible()).toBe(true);
    await page.clock.runFor(20);
    await expect.poll(tooltipVisible).toBe(false);
  });
});
