import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, expect, it } from "vitest";
import { fakeNetwork, resetFakeNetwork, type Reply } from "../toolkit/testSupport/fakeNetwork";
import { LanguageProvider } from "../toolkit/i18n";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";
import { TokenCalendarModal } from "./TokenCalendarModal";

const HARNESS_HISTORY = "http://127.0.0.1:9753/harness-history";
const HISTORY = "http://127.0.0.1:9753/history";

beforeAll(installDialogStandIn);
afterEach(() => {
  cleanup();
  resetFakeNetwork();
});

async function mount(urls: Record<string, Reply>) {
  localStorage.setItem("vantrel-studio-language", "en");
  const net = fakeNetwork({ inApp: false, urls });
  await act(async () => {
    render(
      <LanguageProvider>
        <TokenCalendarModal open onClose={() => undefined} />
      </LanguageProvider>,
    );
  });
  return net;
}

const lastYear = `${new Date().getFullYear() - 1}-01-15`;

it.each([
  { name: "both paths answer an empty history", harness: {}, older: {}, box: "No usage recorded yet" },
  { name: "both paths fail", harness: null, older: null, box: "Couldn't read the token history from the monitor." },
  { name: "a history without this month", harness: { [lastYear]: { codex: 5 } }, older: null, box: null },
])("$name", async ({ harness, older, box }) => {
  const net = await mount({
    [HARNESS_HISTORY]: harness ? { body: harness } : { status: 500, body: "down" },
    [HISTORY]: older ? { body: older } : { status: 500, body: "down" },
  });
  await waitFor(() =>
    expect(net.requests).toContain(harness && Object.keys(harness).length ? HARNESS_HISTORY : HISTORY),
  );
  if (box === null) {
    // History exists, only not for the month shown: every day reads "-".
    await waitFor(() => expect(screen.queryByTestId("calendar-grid")).not.toBeNull());
    const days = [...document.querySelectorAll<HTMLElement>("[data-day]")];
    expect(days.length).toBeGreaterThanOrEqual(28);
    expect(days.every((d) => d.lastElementChild?.textContent === "-")).toBe(true);
    expect(screen.queryByTestId("calendar-empty")).toBeNull();
    return;
  }
  await waitFor(() => expect(screen.getByTestId("calendar-empty").textContent).toContain(box));
  expect(screen.queryByTestId("calendar-grid")).toBeNull();
  expect(within(screen.getByTestId("calendar-empty")).getByRole("button", { name: "Refresh" })).not.toBeNull();
});
