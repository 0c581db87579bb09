import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn((_cmd: string) => Promise.reject(new Error("no shell here")));
vi.mock("../toolkit/ipc", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../toolkit/ipc")>()),
  invoke: (cmd: string) => invoke(cmd),
}));

const { startPage } = await import("./startPage");
const { installDialogStandIn } = await import("../toolkit/testSupport/dialog");
installDialogStandIn();

let container: HTMLElement;

beforeEach(() => {
  invoke.mockClear();
  localStorage.clear();
  document.body.className = "";
  container = document.createElement("div");
  document.body.append(container);
});

afterEach(() => {
  container.remove();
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
    expect(invoke.mock.calls).toEqual(mainRole ? [["transport_close"]] : []);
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
