import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installDialogStandIn } from "../../toolkit/testSupport/dialog";

// The guide decides once, from the page's address and the shell's bridge, whether it shows.
async function renderGuide({ inShell, search = "" }: { inShell: boolean; search?: string }) {
  window.history.replaceState(null, "", `/${search}`);
  if (inShell) window.__LV_IPC__ = { label: "main", on: () => () => undefined, send: async () => "[true,null]" };
  vi.resetModules();
  const { OnboardingGuide } = await import("./OnboardingGuide");
  const { LanguageProvider } = await import("../../toolkit/i18n");
  await act(async () => {
    render(
      <LanguageProvider>
        <OnboardingGuide />
      </LanguageProvider>,
    );
  });
}

const guideShown = () => screen.queryByTestId("onboarding-guide") !== null;

beforeAll(installDialogStandIn);
beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("vantrel-studio-language", "en");
});
afterEach(() => {
  cleanup();
  delete window.__LV_IPC__;
  vi.restoreAllMocks();
});

describe("OnboardingGuide", () => {
  it.each([
    ["in the shell, never finished", { inShell: true }, null, true],
    ["in the shell, finished", { inShell: true }, "1", false],
    ["outside the shell", { inShell: false }, null, false],
    ["outside the shell with ?onboarding=1", { inShell: false, search: "?onboarding=1" }, null, true],
    ["finished, with ?onboarding=1", { inShell: true, search: "?onboarding=1" }, "1", true],
  ])("%s", async (_what, where, stored, shown) => {
    if (stored) localStorage.setItem("lv.onboarding.v1", stored);
    await renderGuide(where);
    expect(guideShown()).toBe(shown);
  });

  it("counts an unreadable store as not finished and ignores a store that refuses the write", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(Storage.prototype, "getItem").mockImplementation((key) => {
      if (key === "lv.onboarding.v1") throw new Error("no storage");
      return key === "vantrel-studio-language" ? "en" : null;
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("no storage");
    });
    await renderGuide({ inShell: true });
    expect(guideShown()).toBe(true);
    await act(async () => fireEvent.click(screen.getByTestId("onboarding-skip")));
    expect(guideShown()).toBe(false);
  });

  it("moves within its four slides and stores the finish", async () => {
    await renderGuide({ inShell: true });
    const counter = () => screen.getByTestId("onboarding-counter").textContent;
    expect(screen.getByRole("button", { name: "Back" })).toHaveProperty("disabled", true);
    for (const expected of ["2 / 4", "3 / 4", "4 / 4"]) {
      await act(async () => fireEvent.click(screen.getByTestId("onboarding-forward")));
      expect(counter()).toBe(expected);
    }
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "2" })));
    expect(counter()).toBe("2 / 4");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "4" })));
    expect(screen.getByTestId("onboarding-forward").textContent).toBe("Get started");
    await act(async () => fireEvent.click(screen.getByTestId("onboarding-forward")));
    expect(guideShown()).toBe(false);
    expect(localStorage.getItem("lv.onboarding.v1")).toBe("1");
  });
});
