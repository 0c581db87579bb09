// The application update dialog: checks the signed application manifest each time it opens and
// downloads this computer's installer into the Downloads folder.
import { useEffect, useState } from "react";
import { Download } from "lucide-react";
import { ExternalLink } from "../toolkit/ExternalLink";
import { useI18n, type Translate } from "../toolkit/i18n";
import { GenericModal, closeAnimated, useModalRef } from "../toolkit/modal";
import type { InstallerFile } from "../firmware";
import type { ClientPlatform } from "./detectPlatform";
import { checkForUpdate, findingsOf, type UpdateCheck } from "./updateCheck";
import { useInstallerDownload, type DownloadProgress } from "./useInstallerDownload";

export interface ClientUpdateModalProps {
  open: boolean;
  onClose: () => void;
}

type CheckPhase = "idle" | "checking" | "result" | "error";

export function ClientUpdateModal({ open, onClose }: ClientUpdateModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: true });
  const [phase, setPhase] = useState<CheckPhase>("idle");
  const [check, setCheck] = useState<UpdateCheck | null>(null);
  const download = useInstallerDownload();

  useEffect(() => {
    if (!open) {
      setPhase("idle");
      return;
    }
    let current = true;
    setPhase("checking");
    checkForUpdate().then(
      (found) => {
        if (!current) return;
        setCheck(found);
        setPhase("result");
      },
      (e) => {
        console.error("Failed to check client update", e);
        if (current) setPhase("error");
      },
    );
    return () => {
      current = false;
    };
  }, [open]);

  return (
    <GenericModal ref={ref} size="sm" title={t("clientUpdateTitle")} onClose={onClose}>
      <div data-testid="client-update-modal" className="flex flex-col gap-4 text-sm">
        {phase === "checking" && (
          <p role="status" className="text-base-content/70">
            {t("clientUpdateChecking")}
          </p>
        )}
        {phase === "error" && (
          <p role="alert" className="text-error">
            {t("clientUpdateCheckFailed")}
          </p>
        )}
        {phase === "result" && check && (
          <UpdateResult check={check} progress={download.progress} onDownload={download.start} t={t} />
        )}
        <div className="flex justify-end">
          <button
            type="button"
            onClick={() => {
              if (ref.current) void closeAnimated(ref.current);
            }}
            className="rounded-lg px-3 py-1.5 text-sm font-medium outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary"
          >
            {t("close")}
          </button>
        </div>
      </div>
    </GenericModal>
  );
}

interface UpdateResultProps {
  check: UpdateCheck;
  progress: DownloadProgress | null;
  onDownload: (platform: ClientPlatform, installer: InstallerFile) => Promise<void>;
  t: Translate;
}

function UpdateResult({ check, progress, onDownload, t }: UpdateResultProps) {
  const { latest, newer, installer, notes } = findingsOf(check);
  const listed = check.manifest.version;
  return (
    <>
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1.5">
        <dt className="text-base-content/70">{t("clientUpdateCurrent")}</dt>
        <dd data-testid="client-current-version" className="font-medium tabular-nums">
          {check.currentVersion}
        </dd>
        <dt className="text-base-content/70">{t("clientUpdateLatest")}</dt>
        <dd data-testid="client-latest-version" className="font-medium tabular-nums">
          {latest || listed}
          {latest !== "" && typeof listed === "string" && listed !== latest && (
            <span className="ml-1 font-normal text-base-content/60">({listed})</span>
          )}
        </dd>
      </dl>
      {!newer && (
        <p role="status" className="text-success">
          {t("clientUpdateUpToDate")}
        </p>
      )}
      {newer && (
        <div className="flex flex-col gap-3">
          <p role="status" className="font-medium text-primary">
            {t("clientUpdateAvailable")}
          </p>
          {check.platform === "linux" ? (
            <p role="note" className="rounded-lg bg-warning/15 px-3 py-2 text-base-content">
              {t("clientUpdateLinuxEol")}
            </p>
          ) : installer ? (
            <InstallerDownload
              label={check.platform === "macos" ? t("clientUpdateDownloadMac") : t("clientUpdateDownloadWindows")}
              url={installer.url}
              progress={progress}
              onDownload={() => void onDownload(check.platform, installer)}
              t={t}
            />
          ) : (
            <p className="text-base-content/70">{t("clientUpdateNoAsset")}</p>
          )}
          {notes && (
            <p
              data-testid="client-release-notes"
              className="max-h-40 overflow-auto rounded-lg bg-base-200/60 px-3 py-2 whitespace-pre-line text-base-content/80"
            >
              {notes}
            </p>
          )}
        </div>
      )}
    </>
  );
}

interface InstallerDownloadProps {
  label: string;
  url: string | undefined;
  progress: DownloadProgress | null;
  onDownload: () => void;
  t: Translate;
}

function InstallerDownload({ label, url, progress, onDownload, t }: InstallerDownloadProps) {
  const downloading = progress?.phase === "downloading";
  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        data-testid="client-download"
        disabled={downloading}
        onClick={onDownload}
        className="inline-flex h-9 items-center justify-center gap-2 self-start rounded-lg bg-primary px-4 text-sm font-medium text-primary-content outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2 disabled:opacity-70 disabled:hover:brightness-100"
      >
        <Download aria-hidden="true" className="size-4" />
        {downloading ? `${t("clientDownloading")} ${progress.percent}%` : label}
      </button>
      {progress?.phase === "done" && (
        <p data-testid="client-download-outcome" className="break-all text-success">
          {t("clientDownloadDone")} {progress.path}
        </p>
      )}
      {progress?.phase === "error" && (
        <p data-testid="client-download-outcome" role="alert" className="break-all text-error">
          {t("clientDownloadFailed")} {progress.error}
        </p>
      )}
      {typeof url === "string" && url !== "" && (
        <span className="text-xs">
          <ExternalLink href={url}>{t("clientOpenInBrowser")}</ExternalLink>
        </span>
      )}
    </div>
  );
}
