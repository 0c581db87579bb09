import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { fakeNetwork, resetFakeNetwork, type Reply } from "../toolkit/testSupport/fakeNetwork";
import { LanguageProvider } from "../toolkit/i18n";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";
import { HarnessTokenPanel } from "./HarnessTokenPanel";

const LIVE = "http://127.0.0.1:9753/live";

beforeAll(installDialogStandIn);
afterEach(() => {
  cleanup();
  resetFakeNetwork();
});

async function mount(urls: Record<string, Reply>) {
  localStorage.setItem("vantrel-studio-language", "en");
  fakeNetwork({ inApp: false, urls });
  await act(async () => {
    render(
      <LanguageProvider>
        <HarnessTokenPanel />
      </LanguageProvider>,
    );
  });
}

const status = () => screen.getByTestId("token-panel").dataset.status;
const slotStates = () => [...document.querySelectorAll<HTMLElement>("[data-slot]")].map((s) => s.dataset.state);

it("shows slots past the window as none, and the monitor's texts as text", { timeout: 20000 }, async () => {
  const markup = "<img src=x onerror=alert(1)>";
  await mount({
    [LIVE]: {
      body: {
        harness: markup,
        harness_label: markup,
        states: [1, 2, 0, 0],
        win: 2,
        tokens_today: { codex: 9999 },
        sources: { [markup]: { ok: false, error: markup } },
      },
    },
  });
  await waitFor(() => expect(status()).toBe("ok"));
  expect(slotStates()).toEqual(["1", "2", "4", "4"]);
  expect(screen.getByTestId("token-agent").textContent).toBe(markup);
  expect(screen.getByTestId("token-today").textContent).toBe("9,999");
  expect(document.querySelector("[role=status]")?.textContent).toContain(`${markup}: ${markup}`);
  expect(document.querySelector("img[src=x]")).toBeNull();
});
