// Rescuing a keypad found in its bootloader: the drive poll, and the reset-then-main reflash with a
// resume that writes only the main image once the reset image went in.
import { useCallback, useContext, useEffect, useRef, useState } from "react";
import { useCloseGuard } from "./closeGuard";
import { DriveClockContext } from "./driveClock";
import { DRIVE_GONE_MS, prepareRecovery, runRecoveryFromDrive, type PreparedRecovery } from "./recovery";
import { find_uf2_drive, waitForUf2Drive, waitForUf2DriveGone, write_uf2_to_drive } from "./uf2Drive";
import { downloadFirmwareFile, fetchFirmwareManifest, sha256Hex } from "./updates";

export type RescuePhase =
  "idle" | "confirm" | "preparing" | "resetting" | "secondBootloader" | "restoring" | "done" | "error";

export const RESCUE_BUSY_PHASES: readonly RescuePhase[] = ["preparing", "resetting", "secondBootloader", "restoring"];
/** The drive is normally there already when the rescue starts. */
export const RESCUE_FIRST_DRIVE_MS = 30_000;
export const DRIVE_POLL_INTERVAL_MS = 2_500;

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

export function useBootloaderRescue() {
  const clock = useContext(DriveClockContext);
  const [drive, setDrive] = useState<string | null>(null);
  const [phase, setPhase] = useState<RescuePhase>("idle");
  const [message, setMessage] = useState("");
  const [secondStage, setSecondStage] = useState(false);
  const secondStageRef = useRef(false);
  const prepared = useRef<PreparedRecovery | null>(null);
  const inFlight = useRef(false);

  // One look at a time, the next one a while after the answer, for as long as the panel exists.
  useEffect(() => {
    let alive = true;
    void (async () => {
      while (alive) {
        const found = await find_uf2_drive().catch(() => null);
        if (!alive) return;
        setDrive(found);
        await clock.pause(DRIVE_POLL_INTERVAL_MS);
      }
    })();
    return () => {
      alive = false;
    };
  }, [clock]);

  const markSecondStage = (value: boolean) => {
    secondStageRef.current = value;
    setSecondStage(value);
  };

  const rescue = useCallback(async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setMessage("");
    const waits = { now: clock.now, pause: clock.pause };
    try {
      const resuming = secondStageRef.current;
      if (!resuming) {
        setPhase("preparing");
        const manifest = await fetchFirmwareManifest();
        prepared.current = await prepareRecovery(manifest, {
          download: (f) => downloadFirmwareFile(f),
          hash: sha256Hex,
        });
      }
      const images = prepared.current;
      if (!images) throw new Error("resetUnavailable");
      const found = await waitForUf2Drive(RESCUE_FIRST_DRIVE_MS, waits);
      if (!found) throw new Error("noDrive");
      if (resuming) {
        setPhase("restoring");
        // The drive going away, not the write's answer, tells whether the image went in.
        await write_uf2_to_drive(found, images.main.data, images.main.file.sha256!).catch(() => undefined);
        if (!(await waitForUf2DriveGone(DRIVE_GONE_MS, waits))) throw new Error("restoreWriteFailed");
      } else {
        await runRecoveryFromDrive(found, images, {
          write: write_uf2_to_drive,
          waitGone: (ms) => waitForUf2DriveGone(ms, waits),
          waitDrive: (ms) => waitForUf2Drive(ms, waits),
          onStep: (step) => {
            setPhase(step);
            if (step === "secondBootloader") markSecondStage(true);
          },
        });
      }
      prepared.current = null;
      markSecondStage(false);
      setPhase("done");
    } catch (e) {
      setMessage(messageOf(e));
      setPhase("error");
    } finally {
      inFlight.current = false;
    }
  }, [clock]);

  const busy = RESCUE_BUSY_PHASES.includes(phase);
  useCloseGuard(busy, "Could not guard UF2 rescue window close");

  return {
    drive,
    phase,
    message,
    secondStage,
    busy,
    active: drive !== null || phase !== "idle",
    rescue,
    confirm: () => setPhase("confirm"),
    backToIdle: () => setPhase("idle"),
  };
}
