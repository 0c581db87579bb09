import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { SidebarMonitorControls } from "./SidebarMonitorControls";
import { mountMonitorControls } from "./testSupport/monitorBackEnd";

const HINT = "The monitor keeps running in the background";
const hintShown = () => screen.queryByText(HINT) !== null;

// Every wait runs on the virtual clock, in small steps, until the page shows what it waits for.
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
async function until(condition: () => boolean) {
  for (let step = 0; step < 1000 && !condition(); step++) await advance(10);
  expect(condition()).toBe(true);
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  resetFakeNetwork();
  vi.useRealTimers();
});

it.each([
  { name: "the agent stays", switchTo: null },
  { name: "another agent was chosen meanwhile", switchTo: "Claude" },
])("the pinned hint goes 60 s after the monitor came on when $name", async ({ switchTo }) => {
  const state = { running: true, mode: "codex" };
  await mountMonitorControls(state, <SidebarMonitorControls />);
  await until(hintShown);
  const cameOn = Date.now();

  if (switchTo) {
    await advance(20_000);
    const button = screen.getByRole("button", { name: switchTo });
    fireEvent.click(button);
    await until(() => state.mode === "claude" && button.getAttribute("aria-pressed") === "true");
    expect(hintShown()).toBe(true);
  }

  await advance(cameOn + 59_000 - Date.now());
  expect(hintShown()).toBe(true);
  await advance(1_000);
  expect(hintShown()).toBe(false);
});

it("shows the pinned hint again when the monitor comes on after it was turned off", async () => {
  const state = { running: true, mode: "codex" };
  await mountMonitorControls(state, <SidebarMonitorControls />);
  await until(hintShown);
  const codex = screen.getByRole<HTMLButtonElement>("button", { name: "Codex" });
  fireEvent.click(codex);
  await until(() => !state.running && !codex.disabled);
  expect(hintShown()).toBe(false);
  fireEvent.click(codex);
  await until(hintShown);
});
