import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_MANIFEST_URL } from "../toolkit/content";

const invoke = vi.fn((_cmd: string) => Promise.reject(new Error("no shell here")));
vi.mock("../toolkit/ipc", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../toolkit/ipc")>()),
  invoke: (cmd: string) => invoke(cmd),
}));

const { startPage } = await import("./startPage");
const { installDialogStandIn } = await import("../toolkit/testSupport/dialog");
const { fakeNetwork, resetFakeNetwork } = await import("../toolkit/testSupport/fakeNetwork");
installDialogStandIn();

let container: HTMLElement;

beforeEach(() => {
  invoke.mockClear();
  // The main page checks for a client update as it starts; no test may reach the real store.
  fakeNetwork({ inApp: false, urls: { [APP_MANIFEST_URL]: { body: { app_version: "0.0.1" } } } });
  localStorage.clear();
  document.body.className = "";
  container = document.createElement("div");
  document.body.append(container);
});

afterEach(() => {
  container.remove();
  resetFakeNetwork();
});

describe("startPage", () => {
  it.each([
    ["", "app-root", true],
    ["?window=floatng", "app-root", true],
    ["?window=floating", "floating-root", false],
    ["?window=floating-detail", "floating-detail-root", false],
  ])("%j renders %s", async (search, testId, mainRole) => {
    let root!: ReturnType<typeof startPage>["root"];
    await act(async () => {
      root = startPage(search, container).root;
    });
    expect(container.querySelector(`[data-testid="${testId}"]`)).not.toBeNull();
    expect(document.body.classList.contains("lv-floating")).toBe(!mainRole);
    // The main page closes a transport a reload left open; the floating windows send nothing.
    const sent = invoke.mock.calls.map(([name]) => name);
    expect(sent.filter((name) => name === "transport_close")).toHaveLength(mainRole ? 1 : 0);
    if (!mainRole) expect(sent).toEqual([]);
    act(() => root.unmount());
  });

  it("keeps going when the command surface throws at once", async () => {
    invoke.mockImplementationOnce(() => {
      throw new Error("no bridge");
    });
    let root!: ReturnType<typeof startPage>["root"];
    await act(async () => {
      root = startPage("", container).root;
    });
    expect(container.querySelector('[data-testid="app-root"]')).not.toBeNull();
    // Dialogs are children of the body.
    expect(document.body.textContent).toContain("欢迎使用 Lumivorne Studio");
    act(() => root.unmount());
  });
});
