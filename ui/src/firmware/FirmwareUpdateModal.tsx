// The firmware update dialog: one view per phase of the flow, every wait with its own text, and no
// way to close it while a step runs.
import { Check } from "lucide-react";
import type { ReactNode } from "react";
import type { RpcConnection } from "../device";
import { useI18n } from "../toolkit/i18n";
import { GenericModal, useModalRef } from "../toolkit/modal";
import { useFirmwareUpdateFlow, type FlowState } from "./firmwareUpdateFlow";

export interface FirmwareUpdateModalProps {
  open: boolean;
  onClose: () => void;
  conn: RpcConnection | null;
  deviceSerial?: string;
  currentVersion?: string;
  onRestored: () => void;
  onUpdated: (version: string) => void;
}

type Flow = ReturnType<typeof useFirmwareUpdateFlow>;
type T = ReturnType<typeof useI18n>["t"];

const PRIMARY =
  "rounded-lg bg-primary px-4 py-2 text-sm font-medium text-primary-content hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-40";
const SECONDARY =
  "rounded-lg border border-base-300 px-4 py-2 text-sm hover:bg-base-200 disabled:cursor-not-allowed disabled:opacity-40";

/** `text` is the button's text key, also its `data-action`, by which tests find it in either language. */
function Button({
  t,
  text,
  onPress,
  primary,
  disabled,
}: {
  t: T;
  text: string;
  onPress?: () => void;
  primary?: boolean;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      data-action={text}
      className={primary ? PRIMARY : SECONDARY}
      disabled={disabled}
      onClick={onPress}
    >
      {t(text)}
    </button>
  );
}

/** A checkbox drawn in the theme's colours: the native one stays white in the dark theme. */
function LayerBox({ checked, onToggle }: { checked: boolean; onToggle: () => void }) {
  return (
    <span className="relative inline-flex size-4 shrink-0">
      <input
        type="checkbox"
        className="peer size-4 cursor-pointer appearance-none rounded border border-base-content/30 bg-base-100 checked:border-primary checked:bg-primary focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary"
        checked={checked}
        onChange={onToggle}
      />
      <Check
        aria-hidden
        strokeWidth={3}
        className="pointer-events-none absolute inset-0 m-auto size-3 text-primary-content opacity-0 peer-checked:opacity-100"
      />
    </span>
  );
}

function Note({ children, tone = "plain" }: { children: ReactNode; tone?: "plain" | "alert" | "muted" }) {
  const cls =
    tone === "alert"
      ? "rounded-lg bg-warning/15 px-3 py-2 text-warning"
      : tone === "muted"
        ? "text-base-content/70"
        : "";
  return <p className={`text-sm leading-relaxed ${cls}`}>{children}</p>;
}

function Waiting({ text, hint }: { text: string; hint?: ReactNode }) {
  return (
    <div className="flex flex-col gap-3" role="status" aria-live="polite">
      <div className="flex items-center gap-3">
        <span
          className="size-4 shrink-0 animate-spin rounded-full border-2 border-primary border-t-transparent"
          aria-hidden
        />
        <p className="text-sm font-medium">{text}</p>
      </div>
      {hint}
    </div>
  );
}

/** "Restoring layer: name" on one line; before the first layer, the label alone without its colon. */
function restoringText(label: string, layer: string): string {
  const bare = label.replace(/[:：]\s*$/, "");
  if (!layer) return `${bare}…`;
  return label.endsWith("：") ? `${label}${layer}` : `${label} ${layer}`;
}

function UpdatingView({ s, t }: { s: FlowState; t: T }) {
  switch (s.step) {
    case "downloading":
      return <Waiting text={`${t("downloadingFirmware")}…`} />;
    case "resetting":
      return <Waiting text={t("resettingFirmware")} />;
    case "secondBootloader":
      return <Waiting text={t("waitingSecondBootloader")} />;
    case "restoring":
      return <Waiting text={t("restoringFirmware")} />;
    default: {
      const hint =
        s.bootloader === "bound" ? (
          <Note>{t("bootloaderKeyHint")}</Note>
        ) : s.bootloader === "failed" ? (
          <>
            <Note tone="alert">{t("bootloaderBindFailed")}</Note>
            {s.bindReason && <Note tone="muted">{s.bindReason}</Note>}
          </>
        ) : (
          <Note tone="muted">{t("bootloaderWaitingDrive")}</Note>
        );
      return <Waiting text={t("enteringBootloader")} hint={hint} />;
    }
  }
}

function PhaseBody({ flow, t, conn }: { flow: Flow; t: T; conn: RpcConnection | null }) {
  const s = flow.state;
  const backup = s.shownBackup;
  switch (s.phase) {
    case "checking":
      return <Waiting text={`${t("checkingForUpdates")}…`} />;
    case "result":
      return (
        <>
          <Note>
            {t("latestVersion")}: <span className="font-mono">{s.manifest?.version}</span>
          </Note>
          <Note>{flow.newer ? t("updateAvailable") : t("upToDate")}</Note>
          {!flow.recoveryFiles && <Note tone="alert">{t("resetUnavailable")}</Note>}
        </>
      );
    case "confirmReset":
      return (
        <>
          <p className="text-sm font-semibold">{t("resetFirmwareConfirmTitle")}</p>
          <Note>{t("resetFirmwareConfirmBody")}</Note>
          <Note tone="muted">{t("resetBackupPrivacy")}</Note>
        </>
      );
    case "backingUp":
      return <Waiting text={t("resetBackupCapturing")} />;
    case "backupFailed":
      return (
        <>
          <Note tone="alert">{t("resetBackupFailed")}</Note>
          <Note>{s.message === "unsavedChanges" ? t("resetBackupUnsaved") : t(s.message)}</Note>
          <Note tone="muted">{t("resetBackupRequired")}</Note>
        </>
      );
    case "updating":
      return <UpdatingView s={s} t={t} />;
    case "error":
      return (
        <>
          <Note tone="alert">{t(s.errorKey)}</Note>
          {s.errorDetail && s.errorDetail !== s.errorKey && <Note tone="muted">{s.errorDetail}</Note>}
          {s.errorKey === "noDrive" && <Note>{t("noDriveHint")}</Note>}
          {s.secondStage && <Note>{t("resetRestoreManualHint")}</Note>}
        </>
      );
    case "restorePrompt":
      return (
        <>
          <p className="text-sm font-semibold">{t("resetRestoreQuestion")}</p>
          <Note tone="muted">{t("resetRestoreCaution")}</Note>
          {conn ? <Note>{t("resetRestoreReady")}</Note> : <Waiting text={t("resetRestoreWaiting")} />}
          <fieldset className="flex flex-col gap-2 rounded-lg border border-base-300 p-3">
            {backup?.layers.map((l) => (
              <label key={l.originalId} className="flex items-center gap-2 text-sm">
                <LayerBox checked={s.selected.includes(l.originalId)} onToggle={() => flow.toggleLayer(l.originalId)} />
                {l.name || `${t("resetRestoreLayer")} ${l.originalIndex}`}
              </label>
            ))}
          </fieldset>
          {backup && backup.macros.length > 0 && <Note tone="muted">{t("resetRestoreMacros")}</Note>}
        </>
      );
    case "confirmDiscardBackup":
      return (
        <>
          <p className="text-sm font-semibold">{t("resetDiscardBackupTitle")}</p>
          <Note tone="alert">{t("resetDiscardBackupWarning")}</Note>
          {s.message && (
            <Note>
              {t("resetDiscardBackupFailed")}: {s.message}
            </Note>
          )}
        </>
      );
    case "restoring":
      return <Waiting text={restoringText(t("resetRestoringLayers"), s.restoringLayer)} />;
    case "restoreError":
      return (
        <>
          <Note tone="alert">{t("resetRestoreFailed")}</Note>
          <Note>{s.message}</Note>
        </>
      );
    case "restored":
      return <Note>{t("resetRestoreDone")}</Note>;
    case "done":
      return (
        <>
          <Note>{t("resetFirmwareDone")}</Note>
          <Note tone="muted">{t("resetFirmwareDoneHint")}</Note>
          {backup && backup.layers.length > 0 && <Note tone="muted">{t("resetRestoreLaterHint")}</Note>}
        </>
      );
    default:
      return null;
  }
}

function PhaseButtons({ flow, t, conn }: { flow: Flow; t: T; conn: RpcConnection | null }) {
  const s = flow.state;
  switch (s.phase) {
    case "checking":
      return <Button t={t} text="checkingForUpdates" disabled />;
    case "result":
      return (
        <>
          {flow.newer && (
            <Button
              primary
              t={t}
              text="updateNow"
              disabled={!flow.recoveryFiles || !conn}
              onPress={() => flow.goTo("confirmReset")}
            />
          )}
          {!flow.newer && flow.recoveryFiles && (
            <Button t={t} text="flashSettingsReset" onPress={() => flow.goTo("confirmReset")} />
          )}
          {!flow.newer && <Button t={t} text="checkForUpdates" onPress={() => void flow.check()} />}
        </>
      );
    case "confirmReset":
      return (
        <>
          <Button t={t} text="cancel" onPress={() => flow.goTo("result")} />
          <Button primary t={t} text="confirmResetFirmware" onPress={() => void flow.start()} />
        </>
      );
    case "backupFailed":
      return <Button primary t={t} text="resetRetryBackup" onPress={() => void flow.start()} />;
    case "error":
      if (s.secondStage)
        return <Button primary t={t} text="retryRestoreFirmware" onPress={() => void flow.retrySecondStage()} />;
      return s.errorKey === "noDrive" ? (
        <Button primary t={t} text="retryDetect" onPress={() => void flow.retryDetect()} />
      ) : null;
    case "restorePrompt":
      return (
        <>
          <Button t={t} text="resetDiscardBackup" onPress={() => flow.goTo("confirmDiscardBackup")} />
          <Button t={t} text="resetSkipRestore" onPress={() => flow.goTo("done")} />
          <Button
            primary
            t={t}
            text="resetRestoreSelected"
            disabled={!conn || s.selected.length === 0}
            onPress={() => void flow.restore()}
          />
        </>
      );
    case "confirmDiscardBackup":
      return (
        <>
          <Button t={t} text="cancel" onPress={() => flow.goTo("restorePrompt")} />
          <Button primary t={t} text="resetDiscardBackup" onPress={flow.discard} />
        </>
      );
    case "restoreError":
      return (
        <>
          <Button t={t} text="resetDownloadBackup" onPress={flow.download} />
          <Button primary t={t} text="resetReturnToRestore" onPress={() => flow.goTo("restorePrompt")} />
        </>
      );
    case "restored":
      return <Button t={t} text="resetDownloadBackup" onPress={flow.download} />;
    default:
      return null;
  }
}

export function FirmwareUpdateModal(props: FirmwareUpdateModalProps) {
  const { t } = useI18n();
  const flow = useFirmwareUpdateFlow(props);
  const ref = useModalRef({ open: props.open, closeOnOutside: false, userClosable: !flow.busy });
  return (
    <GenericModal ref={ref} size="md" title={t("firmwareUpdate")} onClose={flow.busy ? undefined : props.onClose}>
      <div
        data-testid="firmware-update-modal"
        data-phase={flow.state.phase}
        data-step={flow.state.step}
        data-bootloader={flow.state.bootloader}
        data-error={flow.state.phase === "error" ? flow.state.errorKey : undefined}
        className="flex flex-col gap-4"
      >
        <p className="text-sm text-base-content/70">
          {t("currentVersion")}: <span className="font-mono">{props.currentVersion || t("unknown")}</span>
        </p>
        <div className="flex min-h-24 flex-col gap-3">
          <PhaseBody flow={flow} t={t} conn={props.conn} />
        </div>
        <p className="text-xs text-base-content/60">{t("firmwareUpdateWarnings")}</p>
        <div className="flex flex-wrap justify-end gap-2 border-t border-base-300 pt-4">
          <PhaseButtons flow={flow} t={t} conn={props.conn} />
          <Button t={t} text="close" disabled={flow.busy} onPress={() => ref.current && props.onClose()} />
        </div>
      </div>
    </GenericModal>
  );
}
