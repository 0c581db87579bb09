// The update dialog's sequence: check, backup, bootloader, two-stage flash, restore. Every wait is a
// phase of its own, and every failure leaves a way on (retry, resume, or keep the backup).
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { call_rpc, type RpcConnection } from "../device";
import { captureSettingsBackup } from "./backupCapture";
import { restoreSettingsBackup } from "./backupRestore";
import { bindBootloaderKey, BOOT_BIND_REASON_TEXT, restoreBootloaderKey, type BoundKey } from "./bootloaderKey";
import { useCloseGuard } from "./closeGuard";
import { DriveClockContext, type DriveClock } from "./driveClock";
import {
  pickRecoveryFiles,
  prepareRecovery,
  runRecoveryFromDrive,
  DRIVE_GONE_MS,
  SECOND_DRIVE_MS,
  type PreparedRecovery,
  type RecoveryStep,
} from "./recovery";
import {
  discardSettingsBackup,
  downloadSettingsBackup,
  markSettingsBackupReady,
  pendingSettingsBackup,
  persistSettingsBackup,
  type SettingsBackup,
} from "./settingsBackup";
import { waitForUf2Drive, waitForUf2DriveGone, write_uf2_to_drive } from "./uf2Drive";
import {
  downloadFirmwareFile,
  fetchFirmwareManifest,
  isNewerVersion,
  sha256Hex,
  type FirmwareManifest,
} from "./updates";

export type Phase =
  | "idle"
  | "checking"
  | "result"
  | "error"
  | "confirmReset"
  | "backingUp"
  | "backupFailed"
  | "updating"
  | "restorePrompt"
  | "confirmDiscardBackup"
  | "restoring"
  | "restoreError"
  | "restored"
  | "done";
export type UpdateStep = "bootloader" | "downloading" | RecoveryStep;
export type BootloaderState = "none" | "bound" | "failed" | "waiting";

export const BUSY_PHASES: readonly Phase[] = ["backingUp", "updating", "restoring"];
export const FIRST_DRIVE_MS = 120_000;
const REBOOT_TRIES = 3;
const REBOOT_PAUSE_MS = 1000;
const REBOOTED_TEXTS = ["No response", "No RPC response received"];
const RECONNECT_TEXT = "Reconnect the keyboard before restoring";

export interface FlowInputs {
  open: boolean;
  conn: RpcConnection | null;
  deviceSerial?: string;
  currentVersion?: string;
  onUpdated: (version: string) => void;
  onRestored: () => void;
}

export interface FlowState {
  phase: Phase;
  step: UpdateStep;
  bootloader: BootloaderState;
  bindReason: string;
  errorKey: string;
  errorDetail: string;
  manifest: FirmwareManifest | null;
  shownBackup: SettingsBackup | null;
  selected: number[];
  message: string;
  restoringLayer: string;
  secondStage: boolean;
}

const INITIAL: FlowState = {
  phase: "idle",
  step: "bootloader",
  bootloader: "none",
  bindReason: "",
  errorKey: "checkFailed",
  errorDetail: "",
  manifest: null,
  shownBackup: null,
  selected: [],
  message: "",
  restoringLayer: "",
  secondStage: false,
};

const messageOf = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : String(e ?? ""));
const hexSerial = (bytes: Uint8Array | undefined) =>
  bytes && bytes.length ? Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("") : undefined;
const withoutV = (v: string) => (v.startsWith("v") ? v.slice(1) : v);

class FlowFailure extends Error {}

/** The keypad's own description, or null when it gives none within the shortest call limit. */
async function deviceInfoOf(conn: RpcConnection) {
  try {
    return (await call_rpc(conn, { core: { getDeviceInfo: true } }, {})).core?.getDeviceInfo ?? null;
  } catch {
    return null;
  }
}

/** The ready mark only steers a later opening: a flash or restore that went through never fails on it. */
function markBackupReady(ready: boolean, serial: string | undefined): void {
  try {
    markSettingsBackupReady(ready, serial);
  } catch (e) {
    console.error("Failed to mark the settings backup", e);
  }
}

async function rebootToBootloader(conn: RpcConnection, clock: DriveClock): Promise<boolean> {
  for (let attempt = 1; attempt <= REBOOT_TRIES; attempt++) {
    try {
      await call_rpc(conn, { core: { rebootToBootloader: true } });
      return true;
    } catch (e) {
      // The keypad reboots before it answers: a call left waiting when the port closes is success.
      if (REBOOTED_TEXTS.includes(messageOf(e))) return true;
      if (attempt < REBOOT_TRIES) await clock.pause(REBOOT_PAUSE_MS);
    }
  }
  return false;
}

export function useFirmwareUpdateFlow(inputs: FlowInputs) {
  const clock = useContext(DriveClockContext);
  const [state, setState] = useState<FlowState>(INITIAL);
  const patch = useCallback((p: Partial<FlowState>) => setState((s) => ({ ...s, ...p })), []);
  const live = useRef(inputs);
  live.current = inputs;
  const manifest = useRef<FirmwareManifest | null>(null);
  const currentBackup = useRef<SettingsBackup | null>(null);
  const prepared = useRef<PreparedRecovery | null>(null);
  const secondStage = useRef(false);
  const inFlight = useRef(false);
  // A check runs on after its dialog closed; reopened meanwhile, the dialog waits for it again.
  const checkRunning = useRef(false);
  const checkShown = useRef(false);
  const boundKey = useRef<BoundKey | null>(null);
  const setSecondStage = useCallback(
    (on: boolean) => {
      secondStage.current = on;
      patch({ secondStage: on });
    },
    [patch],
  );

  const check = useCallback(async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    checkRunning.current = true;
    checkShown.current = true;
    patch({ phase: "checking", errorKey: "checkFailed", errorDetail: "" });
    let outcome: Partial<FlowState>;
    try {
      const found = await fetchFirmwareManifest();
      outcome = { phase: "result", manifest: found };
    } catch (e) {
      outcome = { phase: "error", errorKey: "checkFailed", errorDetail: messageOf(e) };
    } finally {
      inFlight.current = false;
      checkRunning.current = false;
    }
    // A dialog closed meanwhile keeps its closed state.
    if (!checkShown.current) return;
    checkShown.current = false;
    manifest.current = outcome.manifest ?? null;
    patch(outcome);
  }, [patch]);

  const enterBootloader = useCallback(
    async (useKey: boolean) => {
      const { conn } = live.current;
      if (!conn) {
        patch({ bootloader: "failed", bindReason: BOOT_BIND_REASON_TEXT.NO_CONNECTION });
        return;
      }
      if (!useKey && (await rebootToBootloader(conn, clock))) {
        // The reboot ends the connection; closing our writer ends the RPC connection cleanly.
        await conn.request_writable.close().catch(() => undefined);
        patch({ bootloader: "waiting" });
        return;
      }
      const bound = await bindBootloaderKey(conn);
      if (bound.ok) {
        boundKey.current = bound.key;
        patch({ bootloader: "bound" });
      } else patch({ bootloader: "failed", bindReason: BOOT_BIND_REASON_TEXT[bound.reason] });
    },
    [patch, clock],
  );

  const update = useCallback(
    async (useKey: boolean) => {
      if (!manifest.current || inFlight.current) return;
      const backup = currentBackup.current;
      const stored = backup ? pendingSettingsBackup(backup.deviceSerial) : null;
      if (!backup || !stored || stored.capturedAt !== backup.capturedAt) {
        patch({ phase: "backupFailed", message: "resetBackupMissing" });
        return;
      }
      inFlight.current = true;
      boundKey.current = null;
      const waits = { now: clock.now, pause: clock.pause };
      patch({
        phase: "updating",
        step: "bootloader",
        errorKey: "resetFailed",
        errorDetail: "",
        bootloader: "none",
        bindReason: "",
      });
      try {
        if (!prepared.current) {
          patch({ step: "downloading" });
          prepared.current = await prepareRecovery(manifest.current, {
            download: (f) => downloadFirmwareFile(f),
            hash: sha256Hex,
          });
          patch({ step: "bootloader" });
        }
        await enterBootloader(useKey);
        const drive = await waitForUf2Drive(FIRST_DRIVE_MS, waits);
        if (!drive) {
          patch({ bootloader: "failed" });
          throw new FlowFailure("noDrive");
        }
        if (!prepared.current) throw new FlowFailure("resetUnavailable");
        await runRecoveryFromDrive(drive, prepared.current, {
          write: write_uf2_to_drive,
          waitGone: (ms) => waitForUf2DriveGone(ms, waits),
          waitDrive: (ms) => waitForUf2Drive(ms, waits),
          onStep: (step) => {
            patch({ step });
            if (step === "secondBootloader") setSecondStage(true);
          },
        });
        prepared.current = null;
        setSecondStage(false);
        markBackupReady(true, backup.deviceSerial);
        patch({ phase: "restorePrompt", shownBackup: backup, selected: [], message: "" });
        live.current.onUpdated(manifest.current.version);
      } catch (e) {
        const { conn } = live.current;
        if (boundKey.current && conn) await restoreBootloaderKey(conn, boundKey.current);
        const cause = e instanceof Error && e.cause !== undefined ? messageOf(e.cause) : "";
        patch({ phase: "error", errorKey: messageOf(e) || "resetFailed", errorDetail: cause || messageOf(e) });
      } finally {
        inFlight.current = false;
      }
    },
    [patch, enterBootloader, setSecondStage, clock],
  );

  const start = useCallback(async () => {
    if (!manifest.current || !pickRecoveryFiles(manifest.current)) {
      patch({ phase: "error", errorKey: "resetUnavailable" });
      return;
    }
    if (inFlight.current) return;
    patch({ phase: "backingUp" });
    prepared.current = null;
    setSecondStage(false);
    const { conn, deviceSerial, currentVersion } = live.current;
    try {
      if (!conn) throw new Error("Keyboard is not connected");
      const backup = await captureSettingsBackup(conn, {
        deviceSerial,
        firmwareVersion: currentVersion ?? "",
        targetFirmwareVersion: manifest.current.version,
      });
      persistSettingsBackup(backup);
      currentBackup.current = backup;
      patch({ shownBackup: backup, selected: [], message: "" });
    } catch (e) {
      patch({ phase: "backupFailed", message: messageOf(e) });
      return;
    }
    await update(false);
  }, [patch, update, setSecondStage]);

  const retrySecondStage = useCallback(async () => {
    const images = prepared.current;
    if (!images || inFlight.current) return;
    inFlight.current = true;
    patch({ phase: "updating", step: "secondBootloader" });
    const waits = { now: clock.now, pause: clock.pause };
    try {
      const drive = await waitForUf2Drive(SECOND_DRIVE_MS, waits);
      if (!drive) throw new FlowFailure("noSecondDrive");
      patch({ step: "restoring" });
      let writeError: unknown;
      await write_uf2_to_drive(drive, images.main.data, images.main.file.sha256!).catch((e) => (writeError = e));
      if (!(await waitForUf2DriveGone(DRIVE_GONE_MS, waits)))
        throw new FlowFailure("restoreWriteFailed", { cause: writeError });
      prepared.current = null;
      setSecondStage(false);
      const backup = currentBackup.current;
      if (backup && backup.layers.length > 0) {
        markBackupReady(true, backup.deviceSerial);
        patch({ phase: "restorePrompt", shownBackup: backup, selected: [], message: "" });
      } else patch({ phase: "done" });
    } catch (e) {
      patch({ phase: "error", errorKey: messageOf(e) || "restoreWriteFailed", errorDetail: messageOf(e) });
    } finally {
      inFlight.current = false;
    }
  }, [patch, setSecondStage, clock]);

  const restore = useCallback(async () => {
    const backup = state.shownBackup;
    const { conn } = live.current;
    if (!backup || !conn || state.selected.length === 0) return;
    patch({ phase: "restoring", message: "", restoringLayer: "" });
    try {
      const info = await deviceInfoOf(conn);
      if (!info) throw new Error(RECONNECT_TEXT);
      if (backup.targetFirmwareVersion && withoutV(info.version) !== withoutV(backup.targetFirmwareVersion))
        throw new Error(`Firmware version ${info.version} does not match ${backup.targetFirmwareVersion}`);
      const serial = hexSerial(info.serialNumber);
      if (backup.deviceSerial && backup.deviceSerial !== serial)
        throw new Error("This backup belongs to a different keyboard");
      await restoreSettingsBackup(conn, backup, state.selected, (name) => patch({ restoringLayer: name }));
      markBackupReady(false, backup.deviceSerial);
      live.current.onRestored();
      patch({ phase: "restored" });
    } catch (e) {
      patch({ phase: "restoreError", message: messageOf(e) });
    }
  }, [patch, state.shownBackup, state.selected]);

  const discard = useCallback(() => {
    const backup = state.shownBackup;
    try {
      discardSettingsBackup(backup?.deviceSerial);
      currentBackup.current = null;
      patch({ phase: "done", shownBackup: null, selected: [], message: "" });
    } catch (e) {
      patch({ message: messageOf(e) });
    }
  }, [patch, state.shownBackup]);

  // Opening and closing.
  useEffect(() => {
    if (!inputs.open) {
      checkShown.current = false;
      if (!secondStage.current) prepared.current = null;
      manifest.current = null;
      setState((s) => ({
        ...INITIAL,
        shownBackup: s.shownBackup,
        selected: s.selected,
        secondStage: secondStage.current,
      }));
      return;
    }
    if (secondStage.current && prepared.current) {
      patch({ phase: "error", errorKey: "noSecondDrive", errorDetail: "" });
      return;
    }
    const stored = pendingSettingsBackup(inputs.deviceSerial);
    if (stored?.restoreReady === true && (!stored.deviceSerial || stored.deviceSerial === inputs.deviceSerial)) {
      currentBackup.current = stored;
      patch({ phase: "restorePrompt", shownBackup: stored, selected: [], message: "" });
      return;
    }
    if (checkRunning.current) {
      checkShown.current = true;
      patch({ phase: "checking", errorKey: "checkFailed", errorDetail: "" });
      return;
    }
    void check();
    // Only the opening itself decides.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [inputs.open]);

  // The main window's close is refused for as long as a busy phase runs.
  const busy = BUSY_PHASES.includes(state.phase);
  useCloseGuard(busy, "Failed to guard window close during firmware update");

  const newer = state.manifest ? isNewerVersion(state.manifest.version, inputs.currentVersion) : false;
  const recoveryFiles = state.manifest ? pickRecoveryFiles(state.manifest) !== null : false;

  return {
    state,
    busy,
    newer,
    recoveryFiles,
    check,
    start,
    retryDetect: () => update(true),
    retrySecondStage,
    restore,
    discard,
    download: () => state.shownBackup && downloadSettingsBackup(state.shownBackup),
    toggleLayer: (id: number) =>
      setState((s) => ({
        ...s,
        selected: s.selected.includes(id) ? s.selected.filter((x) => x !== id) : [...s.selected, id],
      })),
    goTo: (phase: Phase) =>
      patch({ phase, message: phase === "confirmDiscardBackup" || phase === "restorePrompt" ? "" : state.message }),
  };
}
