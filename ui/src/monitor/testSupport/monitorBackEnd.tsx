// The monitor's back end for the UI's tests, answered through the command bridge of fakeNetwork, and the
// controls' provider mounted over it.
import { act, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { fakeNetwork, type FakeNetwork } from "../../toolkit/testSupport/fakeNetwork";
import { LanguageProvider } from "../../toolkit/i18n";
import { ToastProvider } from "../../toolkit/toast";
import type { CapsuleCommands } from "../capsuleCommands";
import type { FloatingConfig } from "../floatingConfig";
import { MonitorControlsProvider } from "../MonitorControlsProvider";

/** What the fake back end holds; the commands change it. */
export interface MonitorState {
  running: boolean;
  mode: string;
  live?: unknown;
}

// The monitor as far as the controls see it: a running flag and a mode, changed by the commands.
function monitorCommands(state: MonitorState) {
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

/** Renders `children` inside the monitor's controls, in English, over a back end holding `state`. */
export async function mountMonitorControls(state: MonitorState, children: ReactNode): Promise<FakeNetwork> {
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
          <MonitorControlsProvider capsule={capsule}>{children}</MonitorControlsProvider>
        </LanguageProvider>
      </ToastProvider>,
    );
  });
  return net;
}
