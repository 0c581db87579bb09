import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { fakeNetwork, resetFakeNetwork, type FakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { LanguageProvider } from "../toolkit/i18n";
import { ToastProvider } from "../toolkit/toast";
import type { CapsuleCommands } from "./capsuleCommands";
import type { FloatingConfig } from "./floatingConfig";
import { MonitorControlsProvider, useMonitorControls, type MonitorControls } from "./MonitorControlsProvider";

// The back end's monitor as far as the provider sees it: a running flag and a mode, changed by the commands.
function monitorCommands(state: { running: boolean; mode: string; live?: unknown }) {
  const status = () => ({ installed: true, running: state.running, version: "1", mode: state.mode });
  return {
    monitor_status: status,
    monitor_start: () => ((state.running = true), status()),
    monitor_set_mode: (args: unknown) => {
      state.mode = (args as { mode: string }).mode;
      state.running = state.mode !== "off";
      return status();
    },
    monitor_push_mapping: () => null,
  };
}

// The capsule as the app hands it in: closed, with its stored preferences.
const storedCapsuleConfig: FloatingConfig = {
  alwaysOnTop: false,
  clickThrough: false,
  showTokens: true,
  showStates: true,
  collapsed: false,
  x: 5,
  y: 6,
  placement: null,
};
const capsule: CapsuleCommands = {
  isOpen: async () => false,
  toggle: async (open) => open,
  getConfig: async () => storedCapsuleConfig,
  setConfig: async (config) => config,
  resetPosition: async () => undefined,
};

let controls: MonitorControls;
function Probe() {
  controls = useMonitorControls();
  return null;
}

async function mount(state: { running: boolean; mode: string; live?: unknown }): Promise<FakeNetwork> {
  localStorage.setItem("vantrel-studio-language", "en");
  const net = fakeNetwork({
    inApp: true,
    commands: monitorCommands(state),
    urls: { "http://127.0.0.1:9753/live": { body: state.live ?? { harness: "claude", layer: 3 } } },
  });
  await act(async () => {
    render(
      <ToastProvider>
        <LanguageProvider>
          <MonitorControlsProvider capsule={capsule}>
            <Probe />
          </MonitorControlsProvider>
        </LanguageProvider>
      </ToastProvider>,
    );
  });
  return net;
}

const calls = (net: FakeNetwork, name: string) => net.commandArgs[name] ?? [];

afterEach(() => {
  cleanup();
  resetFakeNetwork();
});

it("leaves a stopped monitor stopped at start-up", async () => {
  const net = await mount({ running: false, mode: "claude" });
  await waitFor(() => expect(calls(net, "monitor_status")).toHaveLength(1));
  expect(calls(net, "monitor_start")).toHaveLength(0);
  expect(controls.monitorState).toBe("off");
  expect(controls.monitorMode).toBe("claude");
  await waitFor(() => expect(controls.floatingConfig.alwaysOnTop).toBe(false));
});

it("starts a running monitor again and follows its live agent", async () => {
  const net = await mount({ running: true, mode: "auto" });
  await waitFor(() => expect(controls.monitorState).toBe("on"));
  expect(calls(net, "monitor_start")).toHaveLength(1);
  await waitFor(() => expect(controls.liveHarness).toBe("claude"));
  expect(controls.liveLayer).toBe(3);
});

it.each([
  ["the mode already on stops the monitor", { running: true, mode: "trae" }, "trae", "off", "off"],
  ["auto while following claude pins claude", { running: true, mode: "auto" }, "auto", "claude", "on"],
  ["another mode switches to it", { running: true, mode: "trae" }, "codex", "codex", "on"],
  ["a mode while stopped starts it", { running: false, mode: "off" }, "deepseek", "deepseek", "on"],
] as const)("%s", async (_name, state, pressed, mode, after) => {
  const net = await mount({ ...state });
  await waitFor(() => expect(controls.monitorState).toBe(state.running ? "on" : "off"));
  if (pressed === "auto") await waitFor(() => expect(controls.liveHarness).toBe("claude"));
  await act(() => controls.selectHarness(pressed));
  expect(calls(net, "monitor_set_mode").at(-1)).toEqual({ mode });
  expect(controls.monitorState).toBe(after);
  expect(controls.monitorMode).toBe(mode);
  expect(controls.monitorBusyAction).toBeNull();
});

it("pushes a layer map, ignores an empty one, and pushes the stored one again when switching to auto", async () => {
  const net = await mount({ running: true, mode: "codex" });
  await waitFor(() => expect(controls.monitorState).toBe("on"));
  act(() => controls.updateHarnessMapping({}));
  expect(calls(net, "monitor_push_mapping")).toHaveLength(0);
  act(() => controls.updateHarnessMapping({ 1: "codex", 3: "trae" }));
  await waitFor(() => expect(calls(net, "monitor_push_mapping")).toEqual([{ mapping: { 1: "codex", 3: "trae" } }]));
  await act(() => controls.selectHarness("auto"));
  expect(calls(net, "monitor_push_mapping").length).toBeGreaterThanOrEqual(2);
  expect(calls(net, "monitor_push_mapping").at(-1)).toEqual({ mapping: { 1: "codex", 3: "trae" } });
});

it("throws outside a provider", () => {
  expect(() => render(<Probe />)).toThrow("useMonitorControls must be used within MonitorControlsProvider");
});
