// The monitor's controls beside the keymap editor: automatic mode, one button per agent, the capsule
// switch, the state line, and the note for the desktop observers.
import { AppWindow, Layers } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useI18n } from "../toolkit/i18n";
import { Tooltip } from "../toolkit/Tooltip";
import { harnessLabel, MONITOR_HARNESS_LIST, toHarnessMode, type HarnessEntry } from "./harnesses";
import { HARNESS_LOGO_SCALE, HARNESS_LOGOS } from "./harnessLogos";
import { useMonitorControls } from "./MonitorControlsProvider";
import { monitorStatusLine } from "./statusLine";
import { useDragScroll } from "./useDragScroll";
import { useObservers, type ObserverId } from "./useObservers";

export const PINNED_HINT_MS = 60_000;

const toggleClass = (pressed: boolean) =>
  `flex size-8 shrink-0 items-center justify-center rounded-lg border transition-colors disabled:cursor-not-allowed disabled:opacity-50 ${
    pressed
      ? "border-primary bg-primary/15 text-primary"
      : "border-base-300 bg-base-100 text-base-content/70 hover:bg-base-200"
  }`;

/** Shows the pinned hint each time the monitor comes on from off or from stopping, for a minute. */
function usePinnedHint(state: string, stopping: boolean): boolean {
  const [shown, setShown] = useState(false);
  const wasOff = useRef(true);
  useEffect(() => {
    if (state === "off" || stopping) {
      wasOff.current = true;
      setShown(false);
      return;
    }
    if (state !== "on" || !wasOff.current) return;
    wasOff.current = false;
    setShown(true);
  }, [state, stopping]);
  // The minute runs from the hint's appearance; a switch of agent passing through "busy" leaves it running.
  useEffect(() => {
    if (!shown) return;
    const timer = setTimeout(() => setShown(false), PINNED_HINT_MS);
    return () => clearTimeout(timer);
  }, [shown]);
  return shown;
}

function AgentButton({ harness }: { harness: HarnessEntry }) {
  const { t } = useI18n();
  const c = useMonitorControls();
  const on = c.monitorState === "on";
  const pressed = on && c.monitorMode === harness.id;
  const followed = on && c.monitorMode === "auto" && c.liveHarness === harness.id;
  const scale = HARNESS_LOGO_SCALE[harness.id] ?? 1;
  return (
    <Tooltip label={`${harness.label} · ${t(pressed || followed ? "monitorOn" : "monitorOff")}`}>
      <button
        type="button"
        aria-label={harness.label}
        aria-pressed={pressed}
        disabled={c.monitorState === "busy"}
        data-harness={harness.id}
        onClick={() => void c.selectHarness(toHarnessMode(harness.id))}
        className={`relative ${toggleClass(pressed)} p-0`}
      >
        <img
          src={HARNESS_LOGOS[harness.id]}
          alt=""
          draggable={false}
          className="pointer-events-none"
          style={{ width: 24 * scale, height: 24 * scale }}
        />
        {followed && (
          <span
            data-testid="followed-dot"
            aria-hidden="true"
            className="absolute -top-0.5 -right-0.5 size-2 rounded-full bg-success ring-2 ring-base-100"
          />
        )}
      </button>
    </Tooltip>
  );
}

const OBSERVER_TEXT: Record<ObserverId, { title: string; hint: string; enable: string; working: string }> = {
  deepseek: {
    title: "deepseekObserverTitle",
    hint: "deepseekObserverHint",
    enable: "deepseekObserverEnable",
    working: "deepseekObserverWorking",
  },
  trae: {
    title: "traeObserverTitle",
    hint: "traeObserverHint",
    enable: "traeObserverEnable",
    working: "traeObserverWorking",
  },
};

function ObserverRow({
  id,
  supported,
  busy,
  onEnable,
}: {
  id: ObserverId;
  supported: boolean;
  busy: boolean;
  onEnable: () => void;
}) {
  const { t } = useI18n();
  const text = OBSERVER_TEXT[id];
  const hint = supported ? text.hint : id === "deepseek" ? "deepseekObserverWindowsOnly" : text.hint;
  return (
    <div
      data-testid={`observer-${id}`}
      className="flex items-center justify-between gap-2 rounded-lg bg-base-200/60 px-2 py-1.5 text-xs"
    >
      <Tooltip label={t(hint)}>
        <span tabIndex={0} role="note" className="truncate text-base-content/75">
          {t(text.title)}
        </span>
      </Tooltip>
      {supported ? (
        <button
          type="button"
          disabled={busy}
          onClick={onEnable}
          className="rounded-md bg-primary px-2 py-0.5 text-primary-content disabled:opacity-50"
        >
          {t(busy ? text.working : text.enable)}
        </button>
      ) : (
        <span className="shrink-0 text-base-content/50">{t("monitorUnavailable")}</span>
      )}
    </div>
  );
}

export function SidebarMonitorControls() {
  const { t } = useI18n();
  const c = useMonitorControls();
  const drag = useDragScroll<HTMLDivElement>();
  const observers = useObservers(c.monitorSupported);
  const stopping = c.monitorState === "busy" && c.monitorBusyAction === "stop";
  const pinnedHint = usePinnedHint(c.monitorState, stopping);
  if (!c.monitorSupported && !c.floatingSupported) return null;

  const on = c.monitorState === "on";
  const busy = c.monitorState === "busy";
  const autoOn = on && c.monitorMode === "auto";
  const current = autoOn ? c.liveHarness : on ? c.monitorMode : "";
  const autoTip = autoOn
    ? `${t("monitorFollowing")} · ${c.liveHarness ? harnessLabel(c.liveHarness) : t("harnessNone")}`
    : t("monitorSwitchAutoHint");
  const observerRows: {
    id: ObserverId;
    status: { supported: boolean; installed: boolean } | undefined;
    onEnable: () => void;
  }[] = [
    { id: "deepseek", status: observers.deepseek, onEnable: () => void observers.enableDeepseek() },
    { id: "trae", status: observers.trae, onEnable: () => void observers.startTrae() },
  ];

  return (
    <section data-testid="monitor-controls" aria-label={t("monitorToggle")} className="flex flex-col gap-2">
      <div className="flex items-start justify-between gap-2">
        <div className="min-w-0">
          <h3 className="truncate text-sm font-semibold">{t("monitorToggle")}</h3>
          <p
            data-testid="monitor-status-line"
            aria-live="polite"
            className={`truncate text-xs ${on ? "text-success" : "text-base-content/60"}`}
          >
            {monitorStatusLine(c, t)}
          </p>
        </div>
        <div className="flex shrink-0 gap-1.5">
          {c.monitorSupported && (
            <Tooltip label={autoTip}>
              <button
                type="button"
                aria-label={t("monitorModeAuto")}
                aria-pressed={autoOn}
                disabled={busy}
                onClick={() => void c.selectHarness("auto")}
                className={toggleClass(autoOn)}
              >
                <Layers size={16} aria-hidden="true" />
              </button>
            </Tooltip>
          )}
          {c.floatingSupported && (
            <Tooltip label={`${t("floatingWindow")} · ${t(c.floatingOpen ? "monitorOn" : "monitorOff")}`}>
              <button
                type="button"
                aria-label={t("floatingWindow")}
                aria-pressed={c.floatingOpen}
                disabled={c.floatingBusy}
                onClick={() => void c.toggleFloating(!c.floatingOpen)}
                className={toggleClass(c.floatingOpen)}
              >
                <AppWindow size={16} aria-hidden="true" />
              </button>
            </Tooltip>
          )}
        </div>
      </div>
      {pinnedHint && <p className="text-[11px] leading-4 text-base-content/55">{t("monitorPinnedHint")}</p>}
      {c.monitorSupported && (
        <div
          role="group"
          aria-label={t("monitorToggle")}
          data-testid="agent-strip"
          className="flex gap-[3px] overflow-x-auto pt-1 pb-0.5 [scrollbar-width:thin]"
          {...drag}
        >
          {MONITOR_HARNESS_LIST.map((harness) => (
            <AgentButton key={harness.id} harness={harness} />
          ))}
        </div>
      )}
      {c.monitorSupported &&
        observerRows.map(({ id, status, onEnable }) =>
          current === id && status && !status.installed ? (
            <ObserverRow key={id} id={id} supported={status.supported} busy={observers.busy[id]} onEnable={onEnable} />
          ) : null,
        )}
    </section>
  );
}
