// The update dialog's opening logic, its result screen and its close refusal while a step runs,
// with the shell's commands answered at the platform edge.
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { create_rpc_connection, type RpcConnection } from "../device";
import { LanguageProvider } from "../toolkit/i18n";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";
import { FirmwareUpdateModal } from "./FirmwareUpdateModal";
import { MAIN_FILE, RESET_FILE } from "./recovery";
import { persistSettingsBackup, type SettingsBackup } from "./settingsBackup";
import { fakeNetwork, resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";

const HASH = "a".repeat(64);
const manifest = (over: object = {}) => ({
  version: "2.4.0",
  capabilities: { settings_reset_auto_bootloader: true },
  files: [
    { name: RESET_FILE, sha256: HASH },
    { name: MAIN_FILE, sha256: HASH },
  ],
  ...over,
});

const readyBackup = (serial: string): SettingsBackup => ({
  schema: 1,
  capturedAt: "2025-03-01T08:09:10.123Z",
  deviceSerial: serial,
  firmwareVersion: "2.3.1",
  targetFirmwareVersion: "2.4.0",
  mainLayerId: 0,
  factoryLayerIds: [1, 2],
  layers: [
    { originalId: 5, originalIndex: 3, name: "Claude Code", deviceIcon: 1, keys: [], sensors: [], keyNames: [] },
  ],
  macros: [],
  restoreReady: true,
});

// A keypad that takes every request and never answers: the flow stays in the step it reached.
function silentKeypad(): RpcConnection {
  return create_rpc_connection({
    label: "silent",
    abortController: new AbortController(),
    readable: new ReadableStream<Uint8Array>(),
    writable: new WritableStream<Uint8Array>(),
  });
}

type OpenProps = { conn?: RpcConnection | null; serial?: string; version?: string };

function dialog(props: OpenProps) {
  return (
    <LanguageProvider>
      <FirmwareUpdateModal
        open
        onClose={() => undefined}
        conn={props.conn ?? null}
        deviceSerial={props.serial ?? "0aff"}
        currentVersion={"version" in props ? props.version : "2.3.1"}
        onRestored={() => undefined}
        onUpdated={() => undefined}
      />
    </LanguageProvider>
  );
}

function open(props: OpenProps = {}) {
  return render(dialog(props));
}

const phase = () => screen.getByTestId("firmware-update-modal").dataset.phase;

beforeAll(installDialogStandIn);
beforeEach(() => {
  localStorage.setItem("vantrel-studio-language", "en");
  for (const level of ["debug", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  resetFakeNetwork();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("FirmwareUpdateModal", () => {
  it("offers the restore straight away for a ready backup of this keypad, and checks for another's", async () => {
    persistSettingsBackup(readyBackup("0aff"));
    const net = fakeNetwork({ inApp: true, commands: { fetch_firmware_manifest: () => JSON.stringify(manifest()) } });
    open();
    await waitFor(() => expect(phase()).toBe("restorePrompt"));
    expect(screen.getByText("Restore your layers?")).toBeTruthy();
    expect(screen.getByLabelText("Claude Code")).toBeTruthy();
    expect(net.commandArgs.fetch_firmware_manifest).toBeUndefined();
    cleanup();

    open({ serial: "beef" });
    await waitFor(() => expect(phase()).toBe("result"));
    expect(net.commandArgs.fetch_firmware_manifest).toHaveLength(1);
  });

  it("shows the keypad's version as it is now, and the unknown text while there is none", async () => {
    fakeNetwork({ inApp: true, commands: { fetch_firmware_manifest: () => JSON.stringify(manifest()) } });
    const shown = () => screen.getByText(/^Current version:/).textContent;
    const view = open({ version: "2.3.1" });
    await waitFor(() => expect(phase()).toBe("result"));
    // Connected, then away in its bootloader (no version known), then back with the new firmware.
    for (const [version, text] of [
      ["2.3.1", "Current version: 2.3.1"],
      [undefined, "Current version: Unknown"],
      ["2.4.0", "Current version: 2.4.0"],
    ] as const) {
      view.rerender(dialog({ version }));
      expect(shown()).toBe(text);
    }
  });

  it("says when the manifest has no recovery images and does not offer the update", async () => {
    fakeNetwork({
      inApp: true,
      commands: { fetch_firmware_manifest: () => JSON.stringify(manifest({ capabilities: {} })) },
    });
    open({ conn: silentKeypad() });
    await waitFor(() => expect(phase()).toBe("result"));
    expect(screen.getByText("2.4.0")).toBeTruthy();
    expect(screen.getByText("No firmware files are available for this keyboard right now.")).toBeTruthy();
    expect(screen.getByText("Update now").closest("button")!.disabled).toBe(true);
  });

  it("refuses the window's close while the backup runs, and cannot be closed itself", async () => {
    const net = fakeNetwork({
      inApp: true,
      commands: {
        fetch_firmware_manifest: () => JSON.stringify(manifest()),
        "plugin:window|guard_close": () => 7,
        "plugin:window|release_close_guard": () => null,
      },
    });
    const view = open({ conn: silentKeypad(), version: "2.3.0" });
    await waitFor(() => expect(phase()).toBe("result"));
    screen.getByText("Update now").click();
    await waitFor(() => expect(phase()).toBe("confirmReset"));
    screen.getByText("Back up and update").click();
    await waitFor(() => expect(phase()).toBe("backingUp"));
    await waitFor(() => expect(net.commandArgs["plugin:window|guard_close"]).toHaveLength(1));
    const close = screen
      .getAllByRole("button", { hidden: true })
      .find((b) => b.textContent === "Close") as HTMLButtonElement;
    expect(close.disabled).toBe(true);
    view.unmount();
    await waitFor(() => expect(net.commandArgs["plugin:window|release_close_guard"]).toEqual([{ id: 7 }]));
  });
});
