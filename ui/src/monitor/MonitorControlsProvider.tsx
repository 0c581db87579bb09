// The monitor's on/off/busy state, its mode, the agent and layer it follows while on, the layer map it
// was last given, and the capsule window's controls: one context for the header, the editor and the sidebar.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useI18n } from "../toolkit/i18n";
import { isInApp, listen } from "../toolkit/ipc";
import { useToast } from "../toolkit/toast";
import { failureText } from "../device";
import type { CapsuleCommands } from "./capsuleCommands";
import { DEFAULT_FLOATING_CONFIG, type FloatingConfig } from "./floatingConfig";
import { harnessLabel, toHarnessMode, type HarnessMode } from "./harnesses";
import { fetchLive, LIVE_POLL_MS, pushHarnessMapping } from "./liveData";
import {
  monitorSetMode,
  monitorStart,
  monitorStatus,
  type LayerHarnessMap,
  type MonitorStatus,
} from "./monitorCommands";

export type MonitorState = "off" | "on" | "busy";
export type MonitorBusyAction = "start" | "stop" | null;

export interface MonitorControls {
  monitorSupported: boolean;
  floatingSupported: boolean;
  monitorState: MonitorState;
  monitorMode: HarnessMode;
  monitorBusyAction: MonitorBusyAction;
  monitorProgress: string | null;
  liveHarness: string;
  liveLayer: number | undefined;
  floatingOpen: boolean;
  floatingBusy: boolean;
  floatingConfig: FloatingConfig;
  selectHarness: (mode: HarnessMode) => Promise<void>;
  toggleFloating: (open: boolean) => Promise<void>;
  updateFloatingConfig: (changes: Partial<FloatingConfig>) => Promise<void>;
  resetFloatingPosition: () => Promise<void>;
  updateHarnessMapping: (mapping: LayerHarnessMap) => void;
}

const MonitorControlsContext = createContext<MonitorControls | null>(null);

const isEmpty = (mapping: LayerHarnessMap) => Object.keys(mapping).length === 0;

export function MonitorControlsProvider({ capsule, children }: { capsule: CapsuleCommands; children?: ReactNode }) {
  const { t } = useI18n();
  const toast = useToast();
  const inShell = isInApp();

  const [monitorState, setMonitorState] = useState<MonitorState>("off");
  const [monitorMode, setMonitorMode] = useState<HarnessMode>("codex");
  const [monitorBusyAction, setMonitorBusyAction] = useState<MonitorBusyAction>(null);
  const [monitorProgress, setMonitorProgress] = useState<string | null>(null);
  const [liveHarness, setLiveHarness] = useState("");
  const [liveLayer, setLiveLayer] = useState<number | undefined>(undefined);
  const [floatingOpen, setFloatingOpen] = useState(false);
  const [floatingBusy, setFloatingBusy] = useState(false);
  const [floatingConfig, setFloatingConfig] = useState<FloatingConfig>(DEFAULT_FLOATING_CONFIG);

  // Values the actions read without being rebuilt on every change.
  const storedMapping = useRef<LayerHarnessMap>({});
  const latest = useRef({ monitorState, monitorMode, monitorBusyAction, liveHarness, floatingBusy, floatingConfig });
  latest.current = { monitorState, monitorMode, monitorBusyAction, liveHarness, floatingBusy, floatingConfig };
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const showStatus = useCallback((status: MonitorStatus) => {
    setMonitorState(status.running ? "on" : "off");
    setMonitorMode(toHarnessMode(status.mode));
  }, []);

  const pushStoredMapping = useCallback(async () => {
    if (isEmpty(storedMapping.current)) return;
    await pushHarnessMapping(storedMapping.current).catch(() => undefined);
  }, []);

  // Start-up: a running monitor is started again, which re-checks its package; a stopped one stays stopped.
  useEffect(() => {
    if (!inShell) return;
    let cancelled = false;
    (async () => {
      try {
        let status = await monitorStatus();
        if (status.running) status = await monitorStart();
        if (!cancelled) showStatus(status);
      } catch (e) {
        if (cancelled) return;
        setMonitorState("off");
        toast(failureText(e), "error");
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [inShell, showStatus, toast]);

  useEffect(() => {
    if (!inShell) return;
    let stop: (() => void) | undefined;
    let cancelled = false;
    listen<string>("monitor_progress", ({ payload }) => {
      setMonitorProgress(payload);
      if (payload === "check_failed_use_local") toast(t("monitorCheckFailedUseLocal"), "error");
    })
      .then((off) => (cancelled ? off() : (stop = off)))
      .catch(() => undefined);
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [inShell, t, toast]);

  // Live polling while on; the next read starts a poll interval after the previous one finished.
  useEffect(() => {
    if (!inShell || monitorState !== "on") {
      setLiveHarness("");
      setLiveLayer(undefined);
      return;
    }
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const controller = new AbortController();
    const poll = async () => {
      try {
        const live = await fetchLive(controller.signal);
        if (cancelled) return;
        setLiveHarness(live.harness);
        setLiveLayer(live.layer);
      } catch {
        if (cancelled) return;
        setLiveHarness("");
        setLiveLayer(undefined);
      }
      timer = setTimeout(poll, LIVE_POLL_MS);
    };
    void pushStoredMapping().then(() => {
      if (!cancelled) void poll();
    });
    return () => {
      cancelled = true;
      controller.abort();
      clearTimeout(timer);
    };
  }, [inShell, monitorState, monitorMode, pushStoredMapping]);

  useEffect(() => {
    if (!inShell) return;
    let cancelled = false;
    let stop: (() => void) | undefined;
    capsule
      .isOpen()
      .then((open) => {
        if (!cancelled) setFloatingOpen(open);
      })
      .catch(() => undefined);
    capsule
      .getConfig()
      .then((config) => {
        if (!cancelled) setFloatingConfig(config);
      })
      .catch(() => undefined);
    listen("floating_closed", () => setFloatingOpen(false))
      .then((off) => (cancelled ? off() : (stop = off)))
      .catch(() => undefined);
    return () => {
      cancelled = true;
      stop?.();
    };
  }, [inShell, capsule]);

  const refreshStatus = useCallback(async () => {
    try {
      const status = await monitorStatus();
      if (mounted.current) showStatus(status);
    } catch {
      if (mounted.current) setMonitorState("off");
    }
    if (mounted.current) setMonitorProgress(null);
  }, [showStatus]);

  const selectHarness = useCallback(
    async (mode: HarnessMode) => {
      const now = latest.current;
      if (now.monitorState === "busy" && now.monitorBusyAction) return;
      const wasOn = now.monitorState === "on";
      latest.current = { ...now, monitorState: "busy", monitorBusyAction: "start" };
      setMonitorState("busy");
      setMonitorBusyAction("start");
      setMonitorProgress(null);
      try {
        if (wasOn && mode === now.monitorMode && mode === "auto") {
          const pinned = now.liveHarness || "codex";
          await monitorSetMode(pinned);
          toast(`${t("monitorSwitchHint")} ${harnessLabel(pinned)}`, "success");
        } else if (wasOn && mode === now.monitorMode) {
          latest.current = { ...latest.current, monitorBusyAction: "stop" };
          setMonitorBusyAction("stop");
          await monitorSetMode("off");
        } else {
          await monitorSetMode(mode);
          toast(
            mode === "auto" ? t("monitorSwitchAutoHint") : `${t("monitorSwitchHint")} ${harnessLabel(mode)}`,
            "success",
          );
          if (mode === "auto") await pushStoredMapping();
        }
      } catch (e) {
        toast(failureText(e), "error");
        if (mounted.current) setMonitorProgress(null);
      }
      await refreshStatus();
      if (mounted.current) setMonitorBusyAction(null);
    },
    [pushStoredMapping, refreshStatus, t, toast],
  );

  const updateHarnessMapping = useCallback(
    (mapping: LayerHarnessMap) => {
      if (isEmpty(mapping)) return;
      storedMapping.current = mapping;
      pushHarnessMapping(mapping).catch((e) => toast(`层映射写入失败：${failureText(e)}`, "error"));
    },
    [toast],
  );

  const floatingFailed = useCallback(
    (e: unknown) => toast(`${t("floatingWindowFailed")} ${failureText(e)}`, "error"),
    [t, toast],
  );

  const toggleFloating = useCallback(
    async (open: boolean) => {
      if (!inShell || latest.current.floatingBusy) return;
      latest.current = { ...latest.current, floatingBusy: true };
      setFloatingBusy(true);
      try {
        const isOpen = await capsule.toggle(open, { ...latest.current.floatingConfig, x: null, y: null });
        if (!mounted.current) return;
        setFloatingOpen(isOpen);
        toast(t(isOpen ? "floatingWindowOpened" : "floatingWindowClosed"), "success");
      } catch (e) {
        floatingFailed(e);
      } finally {
        latest.current = { ...latest.current, floatingBusy: false };
        if (mounted.current) setFloatingBusy(false);
      }
    },
    [inShell, capsule, floatingFailed, t, toast],
  );

  const updateFloatingConfig = useCallback(
    async (changes: Partial<FloatingConfig>) => {
      const next = { ...latest.current.floatingConfig, ...changes, x: null, y: null };
      latest.current = { ...latest.current, floatingConfig: next };
      setFloatingConfig(next);
      try {
        const saved = await capsule.setConfig(next);
        if (mounted.current) setFloatingConfig(saved);
      } catch (e) {
        floatingFailed(e);
      }
    },
    [capsule, floatingFailed],
  );

  const resetFloatingPosition = useCallback(async () => {
    await capsule.resetPosition();
  }, [capsule]);

  const value = useMemo<MonitorControls>(
    () => ({
      monitorSupported: inShell,
      floatingSupported: inShell,
      monitorState,
      monitorMode,
      monitorBusyAction,
      monitorProgress,
      liveHarness,
      liveLayer,
      floatingOpen,
      floatingBusy,
      floatingConfig,
      selectHarness,
      toggleFloating,
      updateFloatingConfig,
      resetFloatingPosition,
      updateHarnessMapping,
    }),
    [
      inShell,
      monitorState,
      monitorMode,
      monitorBusyAction,
      monitorProgress,
      liveHarness,
      liveLayer,
      floatingOpen,
      floatingBusy,
      floatingConfig,
      selectHarness,
      toggleFloating,
      updateFloatingConfig,
      resetFloatingPosition,
      updateHarnessMapping,
    ],
  );

  return <MonitorControlsContext.Provider value={value}>{children}</MonitorControlsContext.Provider>;
}

export function useMonitorControls(): MonitorControls {
  const value = useContext(MonitorControlsContext);
  if (!value) throw new Error("useMonitorControls must be used within MonitorControlsProvider");
  return value;
}
