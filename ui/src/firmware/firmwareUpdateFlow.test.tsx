// The update dialog's flow where it meets what it does not own: a keypad that stops answering before the
// restore, local storage that fails after the flash, and a dialog closed and opened again while it checks.
// The shell's commands are played by tables and the drive waits run on a virtual clock.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createHash } from "node:crypto";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { create_rpc_connection, type RpcConnection } from "../device";
import { answeringKeypad, connectionTo } from "../device/testSupport/answeringKeypad";
import { fakeKeypad } from "../device/testSupport/fakeKeypad";
import { LanguageProvider, lookup } from "../toolkit/i18n";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";
import { DriveClockContext, type DriveClock } from "./driveClock";
import { FirmwareUpdateModal } from "./FirmwareUpdateModal";
import { MAIN_FILE, RESET_FILE } from "./recovery";
import { pendingSettingsBackup, persistSettingsBackup, type SettingsBackup } from "./settingsBackup";
import { fakeNetwork, resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";

const text = (key: string) => lookup("en", key);
const RESET = new Uint8Array(512).fill(1);
const MAIN = new Uint8Array(1024).fill(2);
const hex = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");
const MANIFEST = {
  version: "2.4.0",
  capabilities: { settings_reset_auto_bootloader: true },
  files: [
    { name: RESET_FILE, sha256: hex(RESET) },
    { name: MAIN_FILE, sha256: hex(MAIN) },
  ],
};
const SERIAL = "0aff";

const readyBackup = (): SettingsBackup => ({
  schema: 1,
  capturedAt: "2025-03-01T08:09:10.123Z",
  deviceSerial: SERIAL,
  firmwareVersion: "2.3.1",
  targetFirmwareVersion: "2.4.0",
  mainLayerId: 0,
  factoryLayerIds: [1, 2],
  layers: [
    { originalId: 5, originalIndex: 1, name: "Claude Code", deviceIcon: 1, keys: [], sensors: [], keyNames: [] },
  ],
  macros: [],
  restoreReady: true,
});

/** Virtual time: every pause passes at once, so a wait of minutes takes no wall time. */
function instantClock(): DriveClock {
  let time = 0;
  return {
    now: () => time,
    pause: (ms) => {
      time += ms;
      return Promise.resolve();
    },
  };
}

/** A keypad with one custom layer that takes the reboot request: all the backup and the reboot ask of it. */
function flashableKeypad(): RpcConnection {
  const layer = (id: number, name: string) => ({
    id,
    name,
    deviceIcon: 1,
    bindings: [{ behaviorId: 1, param1: 4, param2: 0 }],
    sensorBindings: [],
    keyNames: [],
  });
  return connectionTo(
    answeringKeypad((request) => {
      if (request.keymap?.checkUnsavedChanges) return { keymap: { checkUnsavedChanges: false } };
      if (request.keymap?.getKeymap)
        return { keymap: { getKeymap: { layers: [layer(0, "Main"), layer(5, "Claude")] } } };
      if (request.keymap?.getKnobSensitivity) return { keymap: { getKnobSensitivity: { sensitivities: [] } } };
      if (request.behaviors?.listAllBehaviors) return { behaviors: { listAllBehaviors: { behaviors: [1] } } };
      if (request.behaviors?.getBehaviorDetails)
        return { behaviors: { getBehaviorDetails: { id: 1, displayName: "Key Press", identifier: "key_press" } } };
      return { core: {} };
    }),
  );
}

/** The drive the keypad shows in its bootloader: gone after each image, back after the reset image. */
function bootloaderShell() {
  let drive: string | null = "/media/u/LUMIBOOT";
  const writes: string[] = [];
  const afterMain: Array<() => void> = [];
  const net = fakeNetwork({
    inApp: true,
    commands: {
      fetch_firmware_manifest: () => JSON.stringify(MANIFEST),
      download_firmware_asset: (args) => Array.from((args as { name: string }).name === MAIN_FILE ? MAIN : RESET),
      find_uf2_drive: () => {
        const seen = drive;
        // The keypad restarts in its bootloader once the reset image is in and the drive was seen gone.
        if (seen === null && writes.length === 1) drive = "/media/u/LUMIBOOT2";
        return seen;
      },
      write_uf2_to_drive: (args) => {
        const { data } = args as { data: Uint8Array };
        writes.push(data.length === MAIN.length ? MAIN_FILE : RESET_FILE);
        drive = null;
        if (data.length === MAIN.length) afterMain.forEach((f) => f());
        return null;
      },
      "plugin:window|guard_close": () => 7,
      "plugin:window|release_close_guard": () => null,
    },
  });
  return { net, writes, afterMain };
}

interface Props {
  open?: boolean;
  conn?: RpcConnection | null;
  version?: string;
}

function dialog({ open = true, conn = null, version = "2.3.1" }: Props) {
  return (
    <DriveClockContext value={instantClock()}>
      <LanguageProvider>
        <FirmwareUpdateModal
          open={open}
          onClose={() => undefined}
          conn={conn}
          deviceSerial={SERIAL}
          currentVersion={version}
          onRestored={() => undefined}
          onUpdated={() => undefined}
        />
      </LanguageProvider>
    </DriveClockContext>
  );
}

const modal = () => screen.getByTestId("firmware-update-modal");
const phase = () => modal().dataset.phase;
const press = (action: string) => {
  const button = modal().querySelector<HTMLButtonElement>(`button[data-action=${action}]`);
  if (!button) throw new Error(`no ${action} button`);
  fireEvent.click(button);
};

beforeAll(installDialogStandIn);
beforeEach(() => {
  localStorage.setItem("vantrel-studio-language", "en");
  for (const level of ["debug", "error", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  resetFakeNetwork();
  vi.useRealTimers();
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the restore's keypad check", () => {
  // Never longer than the shortest call limit, and at once where the link already failed.
  it.each([
    ["a keypad that does not answer", "silent", 5_000],
    ["a link whose writes fail", "broken", 0],
  ] as const)("%s asks for a reconnect, not a raw RPC failure", async (_name, kind, waitMs) => {
    vi.useFakeTimers();
    persistSettingsBackup(readyBackup());
    fakeNetwork({ inApp: true, commands: {} });
    const keypad = fakeKeypad();
    if (kind === "broken") keypad.failWrites(new Error("serial write failed: Input/output error"));
    render(dialog({ conn: create_rpc_connection(keypad.transport) }));
    expect(phase()).toBe("restorePrompt");
    fireEvent.click(screen.getByLabelText("Claude Code"));
    press("resetRestoreSelected");
    await act(() => vi.advanceTimersByTimeAsync(waitMs));
    expect(phase()).toBe("restoreError");
    expect(modal().textContent).toContain("Reconnect the keyboard before restoring");
    expect(modal().textContent).not.toMatch(/RPC timeout|serial write failed/);
  });
});

describe("the end of the flash", () => {
  it("asks about the restore even when local storage fails once both images are in", async () => {
    const shell = bootloaderShell();
    // The storage fills up while the main image is written.
    shell.afterMain.push(() =>
      vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
      }),
    );
    const updated: string[] = [];
    render(
      <DriveClockContext value={instantClock()}>
        <LanguageProvider>
          <FirmwareUpdateModal
            open
            onClose={() => undefined}
            conn={flashableKeypad()}
            deviceSerial={SERIAL}
            currentVersion="2.3.1"
            onRestored={() => undefined}
            onUpdated={(v) => updated.push(v)}
          />
        </LanguageProvider>
      </DriveClockContext>,
    );
    await waitFor(() => expect(phase()).toBe("result"));
    press("updateNow");
    press("confirmResetFirmware");
    await waitFor(() => expect(phase()).toBe("restorePrompt"), { timeout: 5_000 });
    expect(shell.writes).toEqual([RESET_FILE, MAIN_FILE]);
    expect(updated).toEqual(["2.4.0"]);
    expect(modal().textContent).toContain(text("resetRestoreQuestion"));
    expect(screen.getByText("Claude")).toBeTruthy();
    // The backup itself stays as stored before the flash.
    expect(pendingSettingsBackup(SERIAL)?.layers.map((l) => l.name)).toEqual(["Claude"]);
  });
});

describe("opening while a check runs", () => {
  it("shows the running check after the dialog was closed and opened again, then its result", async () => {
    let answer!: (manifest: string) => void;
    const net = fakeNetwork({
      inApp: true,
      commands: { fetch_firmware_manifest: () => new Promise<string>((resolve) => (answer = resolve)) },
    });
    const view = render(dialog({ conn: null }));
    await waitFor(() => expect(phase()).toBe("checking"));
    view.rerender(dialog({ open: false }));
    expect(phase()).toBe("idle");
    view.rerender(dialog({ open: true }));
    expect(phase()).toBe("checking");
    expect(modal().textContent).toContain(`${text("checkingForUpdates")}…`);

    answer(JSON.stringify(MANIFEST));
    await waitFor(() => expect(phase()).toBe("result"));
    expect(modal().textContent).toContain("2.4.0");
    expect(net.commandArgs.fetch_firmware_manifest).toHaveLength(1);
  });

  it("leaves a dialog closed meanwhile as it is, and checks afresh when it opens", async () => {
    let answer!: (manifest: string) => void;
    const net = fakeNetwork({
      inApp: true,
      commands: {
        fetch_firmware_manifest: () =>
          net.commandArgs.fetch_firmware_manifest.length === 1
            ? new Promise<string>((resolve) => (answer = resolve))
            : JSON.stringify({ ...MANIFEST, version: "2.5.0" }),
      },
    });
    const view = render(dialog({}));
    await waitFor(() => expect(phase()).toBe("checking"));
    view.rerender(dialog({ open: false }));
    answer(JSON.stringify(MANIFEST));
    await act(async () => undefined);
    expect(phase()).toBe("idle");
    view.rerender(dialog({ open: true }));
    await waitFor(() => expect(phase()).toBe("result"));
    expect(modal().textContent).toContain("2.5.0");
  });
});
