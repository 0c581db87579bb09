// The rescue panel against the shell's commands played by tables: the drive comes and goes as a keypad's
// bootloader would, and the waits run on a clock the test moves.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createHash } from "node:crypto";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { lookup } from "../toolkit/i18n";
import { BootloaderRepair } from "./BootloaderRepair";
import { DriveClockContext, type DriveClock } from "./driveClock";
import { MAIN_FILE, RESET_FILE } from "./recovery";
import { fakeNetwork, resetFakeNetwork, type FakeNetwork } from "../toolkit/testSupport/fakeNetwork";

const text = (key: string) => lookup("zh", key);
const RESET = new Uint8Array([1, 2, 3, 4]);
const MAIN = new Uint8Array([5, 6, 7, 8, 9]);
const hex = (bytes: Uint8Array) => createHash("sha256").update(bytes).digest("hex");

/** A clock that moves only when the test says so; each step lets the page's promises settle. */
function manualClock() {
  let time = 0;
  let waiting: Array<{ at: number; resolve: () => void }> = [];
  const clock: DriveClock & { advance(ms: number): Promise<void> } = {
    now: () => time,
    pause: (ms) => new Promise<void>((resolve) => waiting.push({ at: time + ms, resolve })),
    async advance(ms) {
      const end = time + ms;
      for (;;) {
        await settle();
        const due = waiting.filter((w) => w.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        time = Math.max(time, due.at);
        waiting = waiting.filter((w) => w !== due);
        due.resolve();
      }
      time = end;
      await settle();
    },
  };
  return clock;
}

async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  });
}

interface Keypad {
  drive: string | null;
  writes: string[];
  /** What the keypad does after an image was written to its drive. */
  afterWrite: (name: string) => void;
}

let keypad: Keypad;
let net: FakeNetwork;
let manifests: number;
let activity: { active: boolean[]; busy: boolean[] };

function shell(manifest: unknown) {
  manifests = 0;
  net = fakeNetwork({
    inApp: true,
    commands: {
      find_uf2_drive: () => keypad.drive,
      fetch_firmware_manifest: () => {
        manifests++;
        return JSON.stringify(manifest);
      },
      download_firmware_asset: (args) => Array.from((args as { name: string }).name === MAIN_FILE ? MAIN : RESET),
      write_uf2_to_drive: (args) => {
        const { drive, data } = args as { drive: string; data: number[] };
        const name = data.length === MAIN.length ? MAIN_FILE : RESET_FILE;
        keypad.writes.push(`${name} -> ${drive}`);
        keypad.afterWrite(name);
        return null;
      },
      "plugin:window|guard_close": () => 7,
      "plugin:window|release_close_guard": () => null,
    },
  });
}

const RECOVERY_MANIFEST = {
  version: "fw-20250301",
  capabilities: { settings_reset_auto_bootloader: true },
  files: [
    { name: RESET_FILE, sha256: hex(RESET) },
    { name: MAIN_FILE, sha256: hex(MAIN) },
  ],
};

let clock: ReturnType<typeof manualClock>;

function mount() {
  activity = { active: [], busy: [] };
  clock = manualClock();
  render(
    <DriveClockContext value={clock}>
      <BootloaderRepair onActive={(a) => activity.active.push(a)} onBusyChange={(b) => activity.busy.push(b)} />
    </DriveClockContext>,
  );
}

const panel = () => screen.queryByTestId("bootloader-repair");
const phase = () => panel()?.getAttribute("data-phase");
const press = async (key: string) => {
  fireEvent.click(screen.getByRole("button", { name: text(key) }));
  await settle();
};

beforeAll(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  // WebCrypto hashes on a worker thread, which the step-by-step clock cannot wait for: on a busy machine the
  // page's next pause came after the clock had already moved on. Node's own hash gives the same digest at once.
  vi.spyOn(crypto.subtle, "digest").mockImplementation(async (_algorithm, data) => {
    const bytes = ArrayBuffer.isView(data)
      ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
      : new Uint8Array(data);
    return new Uint8Array(createHash("sha256").update(bytes).digest()).buffer;
  });
});
beforeEach(() => {
  keypad = { drive: null, writes: [], afterWrite: () => (keypad.drive = null) };
});
afterEach(() => {
  cleanup();
  resetFakeNetwork();
});

describe("BootloaderRepair", () => {
  it("is absent without a drive and appears within one poll of a drive attaching", async () => {
    shell(RECOVERY_MANIFEST);
    mount();
    await settle();
    expect(panel()).toBeNull();
    expect(activity.active.at(-1)).toBe(false);

    keypad.drive = "/media/u/NRF52BOOT";
    await clock.advance(2_499);
    expect(panel()).toBeNull();
    await clock.advance(1);
    expect(panel()?.textContent).toContain(text("bootloaderDetected"));
    expect(panel()?.textContent).toContain(text("bootloaderRescueWarning"));
    expect(activity.active.at(-1)).toBe(true);
  });

  it("keeps the panel when the drive goes in the confirm phase, and cancel hides it", async () => {
    shell(RECOVERY_MANIFEST);
    keypad.drive = "/media/u/NRF52BOOT";
    mount();
    await settle();
    await press("bootloaderRescueButton");
    expect(screen.getByRole("alert").textContent).toBe(text("bootloaderRescueConfirm"));
    keypad.drive = null;
    await clock.advance(2_500);
    expect(phase()).toBe("confirm");
    await press("cancel");
    expect(panel()).toBeNull();
    expect(activity.active.at(-1)).toBe(false);
  });

  it("rescues a keypad: the reset image, the second drive, the main image, then done", async () => {
    shell(RECOVERY_MANIFEST);
    keypad.drive = "/media/u/NRF52BOOT";
    keypad.afterWrite = (name) => {
      keypad.drive = null;
      // After the reset image the keypad comes back in its bootloader a little later.
      if (name === RESET_FILE) void clock.pause(3_000).then(() => (keypad.drive = "/media/u/NRF52BOOT2"));
    };
    mount();
    await settle();
    await press("bootloaderRescueButton");
    await press("bootloaderRescueConfirmButton");
    const phases = new Set<string>();
    for (let i = 0; i < 40 && phase() !== "done"; i++) {
      phases.add(phase()!);
      await clock.advance(500);
    }
    expect(phase()).toBe("done");
    expect(phases.has("secondBootloader")).toBe(true);
    expect(keypad.writes).toEqual([`${RESET_FILE} -> /media/u/NRF52BOOT`, `${MAIN_FILE} -> /media/u/NRF52BOOT2`]);
    expect(panel()?.textContent).toContain(text("bootloaderRescueDone"));
    expect(activity.busy).toContain(true);
    expect(activity.busy.at(-1)).toBe(false);
    expect(net.commandArgs["plugin:window|guard_close"]).toHaveLength(1);
    expect(net.commandArgs["plugin:window|release_close_guard"]).toEqual([{ id: 7 }]);

    await press("bootloaderRescueFinish");
    expect(panel()).toBeNull();
  });

  it("after the reset image went in, a retry writes only the main image, without reading the manifest again", async () => {
    shell(RECOVERY_MANIFEST);
    keypad.drive = "/media/u/NRF52BOOT";
    mount();
    await settle();
    await press("bootloaderRescueButton");
    await press("bootloaderRescueConfirmButton");
    // The keypad never comes back by itself: 30 s for the drive to go, then 120 s for the second drive.
    await clock.advance(500);
    expect(phase()).toBe("secondBootloader");
    await clock.advance(119_000);
    expect(phase()).toBe("secondBootloader");
    await clock.advance(1_500);
    expect(phase()).toBe("error");
    expect(screen.getByRole("alert").textContent).toBe(`${text("bootloaderRescueFailed")}: ${text("noSecondDrive")}`);
    expect(panel()?.textContent).toContain(text("resetRestoreManualHint"));

    keypad.drive = "/media/u/NRF52BOOT";
    await press("retryRestoreFirmware");
    await clock.advance(500);
    expect(phase()).toBe("done");
    expect(keypad.writes).toEqual([`${RESET_FILE} -> /media/u/NRF52BOOT`, `${MAIN_FILE} -> /media/u/NRF52BOOT`]);
    expect(manifests).toBe(1);
  });

  it("fails with noDrive when no drive shows up within 30 s", async () => {
    shell(RECOVERY_MANIFEST);
    keypad.drive = "/media/u/NRF52BOOT";
    mount();
    await settle();
    await press("bootloaderRescueButton");
    keypad.drive = null;
    await press("bootloaderRescueConfirmButton");
    await clock.advance(29_500);
    expect(phase()).toBe("preparing");
    await clock.advance(500);
    expect(phase()).toBe("error");
    expect(screen.getByRole("alert").textContent).toBe(`${text("bootloaderRescueFailed")}: ${text("noDrive")}`);
    expect(screen.getByRole("button", { name: text("retryDetect") })).toBeTruthy();
    expect(keypad.writes).toEqual([]);
  });

  it.each([
    ["a manifest without recovery files", { version: "fw-20250301", files: [] }, text("resetUnavailable")],
    [
      "an image that does not match its hash",
      { ...RECOVERY_MANIFEST, files: [RECOVERY_MANIFEST.files[0], { name: MAIN_FILE, sha256: "c".repeat(64) }] },
      text("hashMismatch"),
    ],
  ])("%s ends the attempt before any drive is written", async (_name, manifest, shown) => {
    shell(manifest);
    keypad.drive = "/media/u/NRF52BOOT";
    mount();
    await settle();
    await press("bootloaderRescueButton");
    await press("bootloaderRescueConfirmButton");
    await clock.advance(500);
    expect(screen.getByRole("alert").textContent).toBe(`${text("bootloaderRescueFailed")}: ${shown}`);
    expect(keypad.writes).toEqual([]);
    expect(net.commandArgs.write_uf2_to_drive).toBeUndefined();
  });
});
