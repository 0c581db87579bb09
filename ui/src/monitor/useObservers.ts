// The Trae and DeepSeek desktop observers as the sidebar sees them: their last status, read on mount and
// again every few seconds while the Trae observer is installed, and the enable action with its questions.
import { useCallback, useEffect, useState } from "react";
import { useI18n } from "../toolkit/i18n";
import { useToast } from "../toolkit/toast";
import { failureText } from "../device";
import {
  deepseekObserverCreateShortcut,
  deepseekObserverInstall,
  deepseekObserverStatus,
  traeObserverCreateShortcut,
  traeObserverStart,
  traeObserverStatus,
  type DeepSeekObserverStatus,
  type TraeObserverStatus,
} from "./observerCommands";

export const TRAE_REPOLL_MS = 8000;

export type ObserverId = "deepseek" | "trae";

export interface ObserverView {
  id: ObserverId;
  supported: boolean;
  installed: boolean;
  busy: boolean;
}

/** A path from the status, or one the user types; nothing when cancelled or left blank. */
function askPath(known: string | null, label: string): string | null {
  if (known) return known;
  const typed = window.prompt(label);
  return typed && typed.trim() ? typed.trim() : null;
}

export function useObservers(enabled: boolean) {
  const { t } = useI18n();
  const toast = useToast();
  const [deepseek, setDeepseek] = useState<DeepSeekObserverStatus | undefined>(undefined);
  const [trae, setTrae] = useState<TraeObserverStatus | undefined>(undefined);
  const [busy, setBusy] = useState<Record<ObserverId, boolean>>({ deepseek: false, trae: false });

  useEffect(() => {
    if (!enabled) return;
    let cancelled = false;
    deepseekObserverStatus().then(
      (s) => !cancelled && setDeepseek(s),
      () => undefined,
    );
    traeObserverStatus().then(
      (s) => !cancelled && setTrae(s),
      () => undefined,
    );
    return () => {
      cancelled = true;
    };
  }, [enabled]);

  const traeInstalled = trae?.installed === true;
  useEffect(() => {
    if (!enabled || !traeInstalled || busy.trae) return;
    const timer = setInterval(() => {
      traeObserverStatus().then(setTrae, () => undefined);
    }, TRAE_REPOLL_MS);
    return () => clearInterval(timer);
  }, [enabled, traeInstalled, busy.trae]);

  const runBusy = useCallback(async (id: ObserverId, work: () => Promise<void>) => {
    setBusy((b) => ({ ...b, [id]: true }));
    try {
      await work();
    } finally {
      setBusy((b) => ({ ...b, [id]: false }));
    }
  }, []);

  const enableDeepseek = useCallback(async () => {
    if (!deepseek?.supported || busy.deepseek) return;
    const path = askPath(deepseek.cliPath, t("deepseekObserverCliLabel"));
    if (!path || !window.confirm(t("deepseekObserverInstallConfirm"))) return;
    const shortcut = window.confirm(t("deepseekObserverShortcutConfirm"));
    await runBusy("deepseek", async () => {
      try {
        setDeepseek(await deepseekObserverInstall(path));
        toast(t("deepseekObserverInstalled"), "success", { sticky: true });
      } catch (e) {
        toast(`${t("deepseekObserverFailed")} ${failureText(e)}`, "error", { sticky: true });
        return;
      }
      if (!shortcut) return;
      try {
        setDeepseek(await deepseekObserverCreateShortcut());
        toast(t("deepseekObserverShortcutCreated"), "success");
      } catch (e) {
        toast(`${t("deepseekObserverShortcutFailed")} ${failureText(e)}`, "error", { sticky: true });
      }
    });
  }, [deepseek, busy.deepseek, runBusy, t, toast]);

  const startTrae = useCallback(async () => {
    if (!trae?.supported || busy.trae) return;
    const path = askPath(trae.exePath, t("traeObserverExeLabel"));
    if (!path || !window.confirm(t("traeObserverStartConfirm"))) return;
    const shortcut = !trae.shortcutInstalled && window.confirm(t("traeObserverShortcutConfirm"));
    await runBusy("trae", async () => {
      try {
        setTrae(await traeObserverStart(path));
        toast(t("traeObserverStarted"), "success");
      } catch (e) {
        toast(`${t("traeObserverFailed")} ${failureText(e)}`, "error", { sticky: true });
        await traeObserverStatus().then(setTrae, () => undefined);
        return;
      }
      if (!shortcut) return;
      try {
        setTrae(await traeObserverCreateShortcut());
        toast(t("traeObserverShortcutCreated"), "success");
      } catch (e) {
        toast(`${t("traeObserverShortcutFailed")} ${failureText(e)}`, "error", { sticky: true });
      }
    });
  }, [trae, busy.trae, runBusy, t, toast]);

  return { deepseek, trae, busy, enableDeepseek, startTrae };
}
