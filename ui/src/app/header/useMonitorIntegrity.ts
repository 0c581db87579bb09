// The monitor package's integrity check and its repair, with the one result line the dialog shows.
import { useCallback, useRef, useState } from "react";
import { failureText } from "../../device";
import { monitorCheckIntegrity, monitorInstall, type MonitorIntegrity } from "../../monitor";
import type { Translate } from "../../toolkit/i18n";

export interface ResultLine {
  ok: boolean;
  text: string;
}

const NAME_SEPARATOR = "、";

/** What is wrong with the package, as one line: the missing files, then the modified ones. */
export function integritySummary(t: Translate, report: MonitorIntegrity): string {
  const parts: string[] = [];
  if (report.missing.length > 0) parts.push(`${t("monitorIntegrityMissing")} ${report.missing.join(NAME_SEPARATOR)}`);
  if (report.modified.length > 0)
    parts.push(`${t("monitorIntegrityModified")} ${report.modified.join(NAME_SEPARATOR)}`);
  return parts.join(" ");
}

export interface MonitorIntegrityState {
  dialogOpen: boolean;
  running: boolean;
  report: MonitorIntegrity | null;
  result: ResultLine | null;
  check: () => Promise<void>;
  repair: () => Promise<void>;
  closeDialog: () => void;
}

export function useMonitorIntegrity(t: Translate): MonitorIntegrityState {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [report, setReport] = useState<MonitorIntegrity | null>(null);
  const [result, setResult] = useState<ResultLine | null>(null);
  // A second request that arrives before the state re-renders still sees the work running.
  const runningNow = useRef(false);

  const run = useCallback(async (work: () => Promise<void>) => {
    if (runningNow.current) return;
    runningNow.current = true;
    setRunning(true);
    try {
      await work();
    } finally {
      runningNow.current = false;
      setRunning(false);
    }
  }, []);

  const show = useCallback(
    (next: MonitorIntegrity, okKey: "monitorIntegrityOk" | "monitorIntegrityRepaired") => {
      setReport(next);
      setResult(next.ok ? { ok: true, text: t(okKey) } : { ok: false, text: integritySummary(t, next) });
    },
    [t],
  );

  const failed = useCallback(
    (e: unknown) => setResult({ ok: false, text: `${t("monitorIntegrityFailed")} ${failureText(e)}` }),
    [t],
  );

  const check = useCallback(
    () =>
      run(async () => {
        setResult(null);
        setReport(null);
        try {
          show(await monitorCheckIntegrity(), "monitorIntegrityOk");
        } catch (e) {
          failed(e);
        }
        setDialogOpen(true);
      }),
    [run, show, failed],
  );

  const repair = useCallback(
    () =>
      run(async () => {
        setResult({ ok: false, text: t("monitorIntegrityRepairing") });
        try {
          await monitorInstall();
          show(await monitorCheckIntegrity(), "monitorIntegrityRepaired");
        } catch (e) {
          failed(e);
        }
      }),
    [run, show, failed, t],
  );

  const closeDialog = useCallback(() => setDialogOpen(false), []);

  return { dialogOpen, running, report, result, check, repair, closeDialog };
}
