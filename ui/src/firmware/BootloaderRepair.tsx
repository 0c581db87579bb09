// The bootloader rescue panel at the top of the connect dialog's device list: it notices a keypad
// sitting in its bootloader and reflashes it. No backup is possible there; the settings are erased.
import { useEffect, useRef } from "react";
import { LoaderCircle, TriangleAlert } from "lucide-react";
import type { BootloaderRepairProps } from "../device";
import { useI18n, type DictionaryKey } from "../toolkit/i18n";
import { useBootloaderRescue, type RescuePhase } from "./useBootloaderRescue";

const KNOWN_ERRORS = new Set<string>([
  "resetUnavailable",
  "hashMismatch",
  "noDrive",
  "resetWriteFailed",
  "noSecondDrive",
  "restoreWriteFailed",
]);

const BUSY_TEXT: Partial<Record<RescuePhase, DictionaryKey>> = {
  preparing: "bootloaderRescuePreparing",
  resetting: "resettingFirmware",
  secondBootloader: "waitingSecondBootloader",
  restoring: "restoringFirmware",
};

const BUTTON =
  "rounded-lg px-3 py-1.5 text-sm font-medium outline-none focus-visible:ring-2 focus-visible:ring-primary";
const PRIMARY = `${BUTTON} bg-primary text-primary-content hover:brightness-110`;
const QUIET = `${BUTTON} hover:bg-base-200`;

export function BootloaderRepair({ onActive, onBusyChange }: BootloaderRepairProps) {
  const { t } = useI18n();
  const rescue = useBootloaderRescue();
  const { drive, phase, message, secondStage, busy, active } = rescue;

  const callbacks = useRef({ onActive, onBusyChange });
  callbacks.current = { onActive, onBusyChange };
  useEffect(() => {
    callbacks.current.onActive?.(active);
    callbacks.current.onBusyChange?.(busy);
  }, [active, busy, drive, phase]);

  if (!active) return null;
  const busyText = BUSY_TEXT[phase];
  const errorText = KNOWN_ERRORS.has(message) ? t(message) : message;

  return (
    <section
      data-testid="bootloader-repair"
      data-phase={phase}
      data-error={phase === "error" ? message : undefined}
      aria-labelledby="bootloader-repair-title"
      className="flex flex-col gap-3 rounded-xl border border-warning/40 bg-warning/10 p-4 text-sm"
    >
      <h3 id="bootloader-repair-title" className="flex items-center gap-2 font-semibold">
        <TriangleAlert aria-hidden="true" className="size-4 shrink-0 text-warning" />
        {t("bootloaderDetected")}
      </h3>
      {(phase === "idle" || phase === "confirm") && (
        <p className="text-base-content/80">{t("bootloaderRescueWarning")}</p>
      )}
      {phase === "idle" && (
        <div className="flex justify-end">
          <button type="button" data-action="confirm" className={PRIMARY} onClick={rescue.confirm}>
            {t("bootloaderRescueButton")}
          </button>
        </div>
      )}
      {phase === "confirm" && (
        <>
          <p role="alert" className="rounded-lg bg-error/10 px-3 py-2 text-error">
            {t("bootloaderRescueConfirm")}
          </p>
          <div className="flex justify-end gap-2">
            <button type="button" data-action="cancel" className={QUIET} onClick={rescue.backToIdle}>
              {t("cancel")}
            </button>
            <button type="button" data-action="rescue" className={PRIMARY} onClick={() => void rescue.rescue()}>
              {t("bootloaderRescueConfirmButton")}
            </button>
          </div>
        </>
      )}
      {busyText && (
        <p role="status" className="flex items-center gap-2 text-base-content/80">
          <LoaderCircle aria-hidden="true" className="size-4 shrink-0 animate-spin text-primary" />
          {t(busyText)}
        </p>
      )}
      {phase === "done" && (
        <>
          <p role="status" className="text-success">
            {t("bootloaderRescueDone")}
          </p>
          <div className="flex justify-end">
            <button type="button" data-action="finish" className={PRIMARY} onClick={rescue.backToIdle}>
              {t("bootloaderRescueFinish")}
            </button>
          </div>
        </>
      )}
      {phase === "error" && (
        <>
          <p role="alert" className="break-words text-error">
            {t("bootloaderRescueFailed")}: {errorText}
          </p>
          {secondStage && <p className="text-base-content/80">{t("resetRestoreManualHint")}</p>}
          <div className="flex justify-end">
            <button type="button" data-action="retry" className={PRIMARY} onClick={() => void rescue.rescue()}>
              {secondStage ? t("retryRestoreFirmware") : t("retryDetect")}
            </button>
          </div>
        </>
      )}
    </section>
  );
}
