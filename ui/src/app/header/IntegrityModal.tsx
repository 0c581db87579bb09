// The monitor package's integrity: the result line, the files at fault, and the repair.
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { PRIMARY_BUTTON, SECONDARY_BUTTON } from "./buttonStyles";
import type { MonitorIntegrityState } from "./useMonitorIntegrity";

export function IntegrityModal({ integrity }: { integrity: MonitorIntegrityState }) {
  const { t } = useI18n();
  const { dialogOpen, running, report, result, repair, closeDialog } = integrity;
  const ref = useModalRef({ open: dialogOpen, closeOnOutside: false });
  const faults = report
    ? [...report.missing, ...report.modified.map((name) => `${t("monitorIntegrityModified")} ${name}`)]
    : [];
  return (
    <GenericModal ref={ref} size="sm" onClose={closeDialog}>
      <div data-testid="integrity-modal" className="flex flex-col gap-3 text-sm">
        <h2 className="text-base font-semibold">{t("monitorIntegrityCheck")}</h2>
        {result && (
          <p data-testid="integrity-result" className={result.ok ? "text-success" : "text-error"}>
            {result.text}
          </p>
        )}
        {faults.length > 0 && (
          <ul className="max-h-40 list-disc overflow-auto rounded-lg bg-base-200 py-2 pl-8 pr-3 font-mono text-xs leading-5">
            {faults.map((fault) => (
              <li key={fault}>{fault}</li>
            ))}
          </ul>
        )}
        <div className="flex justify-end gap-2 pt-3">
          <button type="button" className={SECONDARY_BUTTON} onClick={closeDialog}>
            {t("close")}
          </button>
          {report && !report.ok && (
            <button
              type="button"
              data-testid="integrity-repair"
              className={PRIMARY_BUTTON}
              disabled={running}
              onClick={() => void repair()}
            >
              {t(running ? "monitorIntegrityRepairing" : "monitorIntegrityRepair")}
            </button>
          )}
        </div>
      </div>
    </GenericModal>
  );
}
