// Today's tokens of the agent the monitor follows, its four task slots, and this month's totals.
import { CalendarDays, ChevronDown, ChevronUp, RefreshCw, TriangleAlert } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useI18n } from "../toolkit/i18n";
import { Tooltip } from "../toolkit/Tooltip";
import { formatTokens } from "./formatTokens";
import { harnessLabel, isHarnessId, MONITOR_HARNESS_LIST } from "./harnesses";
import type { MonitorLiveData } from "./liveData";
import { TASK_STATE_KEYS, TaskStateIcon } from "./TaskStateIcon";
import { TokenCalendarModal } from "./TokenCalendarModal";
import { useHarnessHistory } from "./useHarnessHistory";
import { useLiveTokens, type LiveStatus } from "./useLiveTokens";

export const REFRESH_SPIN_MS = 1200;
export const REFRESHED_NOTE_MS = 1600;

const SLOTS = [1, 2, 3, 4];

export function currentMonthKey(now = new Date()): string {
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
}

function agentTitle(live: MonitorLiveData | null, none: string): string {
  const id = live?.harness ?? "";
  if (id && isHarnessId(id)) return harnessLabel(id);
  return live?.harnessLabel || id || none;
}

/** Sources of the current agent that report a failure, as "name: error". */
function degradedSources(live: MonitorLiveData | null): string[] {
  if (!live?.harness) return [];
  return Object.entries(live.sources)
    .filter(([name, health]) => name === live.harness && !health.ok)
    .map(([name, health]) => `${name}: ${health.error || "parse failed"}`);
}

const DOT: Record<LiveStatus, { tone: string; key: string }> = {
  ok: { tone: "bg-success", key: "dailyTokenStatusOk" },
  loading: { tone: "bg-base-content/30", key: "dailyTokenStarting" },
  error: { tone: "bg-error", key: "dailyTokenStatusOff" },
  offline: { tone: "bg-error", key: "dailyTokenStatusOff" },
};

/** "refreshing" for a moment after the refresh button, then "refreshed" for a moment more. */
function useRefreshNote() {
  const [note, setNote] = useState<"refreshing" | "refreshed" | null>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  const begin = () => {
    timers.current.forEach(clearTimeout);
    setNote("refreshing");
    timers.current = [
      setTimeout(() => setNote("refreshed"), REFRESH_SPIN_MS),
      setTimeout(() => setNote(null), REFRESH_SPIN_MS + REFRESHED_NOTE_MS),
    ];
  };
  return { note, begin };
}

const iconButton =
  "flex size-6 items-center justify-center rounded-md text-base-content/65 hover:bg-base-200 hover:text-base-content";

export function HarnessTokenPanel({ embedded = false }: { embedded?: boolean }) {
  const { t } = useI18n();
  const { live, status, restart } = useLiveTokens();
  const history = useHarnessHistory(true);
  const [expanded, setExpanded] = useState(false);
  const [calendarOpen, setCalendarOpen] = useState(false);
  const refresh = useRefreshNote();

  const month = history.byMonth[currentMonthKey()] ?? {};
  const today = live?.tokensToday ?? {};
  const rows = MONITOR_HARNESS_LIST.filter(
    (h) => h.id === live?.harness || (today[h.id] ?? 0) > 0 || (month[h.id] ?? 0) > 0,
  );
  const degraded = degradedSources(live);
  const cached = live ? Math.max(0, live.tokensTodayTotal - live.tokensTodayNewTotal) : 0;
  const newLine =
    live && live.tokensTodayNewTotal > 0
      ? `${t("tokensNew")} ${formatTokens(live.tokensTodayNewTotal)}（${t("tokensCached")} ${formatTokens(cached)}）`
      : "";
  const dot = DOT[status];

  const onRefresh = () => {
    refresh.begin();
    restart();
    history.reload();
  };

  return (
    <section
      data-testid="token-panel"
      data-status={status}
      aria-label={t("harnessTokens")}
      className={`flex flex-col gap-2 ${embedded ? "" : "rounded-xl border border-base-300 bg-base-100 p-3"}`}
    >
      {/* A heading that the buttons leave no room for keeps its words: the buttons go to a line of their own. */}
      <div className="flex flex-wrap items-center justify-between gap-x-2 gap-y-1">
        <div className="flex min-w-0 items-baseline gap-2">
          <h3 data-testid="token-heading" className="text-sm font-semibold whitespace-nowrap">
            {t("harnessTokens")}
          </h3>
          {refresh.note && (
            <span className="truncate text-[11px] text-base-content/50">
              {t(refresh.note === "refreshing" ? "dailyTokenRefreshing" : "dailyTokenRefreshed")}
            </span>
          )}
        </div>
        <div className="ml-auto flex shrink-0 items-center gap-0.5">
          <Tooltip label={t(dot.key)}>
            <span
              tabIndex={0}
              role="img"
              aria-label={t(dot.key)}
              data-testid="live-dot"
              className="flex size-6 items-center justify-center"
            >
              <span className={`size-2 rounded-full ${dot.tone}`} />
            </span>
          </Tooltip>
          <Tooltip label={t("tokenCalendarOpen")}>
            <button
              type="button"
              aria-label={t("tokenCalendarOpen")}
              onClick={() => setCalendarOpen(true)}
              className={iconButton}
            >
              <CalendarDays size={15} aria-hidden="true" />
            </button>
          </Tooltip>
          <Tooltip label={t("dailyTokenRetryHint")}>
            <button type="button" aria-label={t("dailyTokenRetry")} onClick={onRefresh} className={iconButton}>
              <RefreshCw size={15} aria-hidden="true" className={refresh.note === "refreshing" ? "animate-spin" : ""} />
            </button>
          </Tooltip>
          <button
            type="button"
            aria-label={t(expanded ? "presetCollapse" : "harnessTokenExpand")}
            aria-expanded={expanded}
            onClick={() => setExpanded((e) => !e)}
            className={iconButton}
          >
            {expanded ? <ChevronUp size={15} aria-hidden="true" /> : <ChevronDown size={15} aria-hidden="true" />}
          </button>
        </div>
      </div>

      <div className="flex items-center gap-2 text-xs text-base-content/70">
        <span data-testid="token-agent" className="truncate font-medium">
          {agentTitle(live, t("harnessNone"))}
        </span>
        {live?.mode === "auto" && (
          <span className="rounded-full bg-primary/15 px-1.5 py-px text-[10px] text-primary">
            {t("harnessModeAuto")}
          </span>
        )}
      </div>

      <div className="flex items-baseline gap-2">
        <span data-testid="token-today" className="text-2xl font-semibold tabular-nums">
          {live ? formatTokens(live.tokensTodayTotal) : "-"}
        </span>
        <span className="text-xs text-base-content/55">{t("harnessTokenToday")}</span>
      </div>

      {newLine && (
        <Tooltip label={newLine}>
          <p tabIndex={0} role="note" className="truncate text-[11px] text-base-content/55">
            {newLine}
          </p>
        </Tooltip>
      )}

      {status === "ok" && live && (
        <div data-testid="task-slots" className="flex items-center gap-2">
          {SLOTS.map((slot) => {
            const state = slot <= live.win ? (live.states[slot - 1] ?? 4) : 4;
            const label = `K${slot} · ${t(TASK_STATE_KEYS[state] ?? "taskStateNone")}`;
            return (
              <Tooltip key={slot} label={label}>
                <span
                  tabIndex={0}
                  role="img"
                  aria-label={label}
                  data-slot={slot}
                  data-state={state}
                  className="flex size-5 items-center justify-center rounded bg-base-200"
                >
                  <TaskStateIcon state={state} />
                </span>
              </Tooltip>
            );
          })}
          {live.layer !== undefined && (
            <span className="ml-auto text-xs text-base-content/55 tabular-nums">L{live.layer}</span>
          )}
        </div>
      )}

      {degraded.length > 0 && (
        <Tooltip label={degraded.join("\n")}>
          <div
            tabIndex={0}
            role="status"
            className="flex items-start gap-1.5 rounded-lg bg-warning/15 px-2 py-1.5 text-[11px] text-base-content/80"
          >
            <TriangleAlert size={13} aria-hidden="true" className="mt-px shrink-0 text-warning" />
            <span className="min-w-0">
              {t("harnessSourceDegraded")} <span className="break-all">{degraded[0]}</span>
            </span>
          </div>
        </Tooltip>
      )}

      {!live && status !== "ok" && (
        <p data-testid="token-hint" className="text-xs text-base-content/55">
          {t(status === "loading" ? "dailyTokenStarting" : "dailyTokenOffHint")}
        </p>
      )}

      {expanded && (
        <div className="flex flex-col gap-1.5">
          {rows.length === 0 ? (
            <p className="text-xs text-base-content/55">{t("harnessTokenEmpty")}</p>
          ) : (
            <table className="w-full text-xs tabular-nums">
              <thead>
                <tr className="text-base-content/50">
                  <th className="text-left font-normal" />
                  <th className="text-right font-normal">{t("harnessTokenToday")}</th>
                  <th className="text-right font-normal">{t("harnessTokenMonth")}</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((h) => (
                  <tr key={h.id} className={h.id === live?.harness ? "font-semibold text-primary" : ""}>
                    <td className="py-0.5 text-left">{h.label}</td>
                    <td className="text-right">{formatTokens(today[h.id] ?? 0)}</td>
                    <td className="text-right">{formatTokens(month[h.id] ?? 0)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <p className="text-[11px] text-base-content/45">{t("harnessTokenScopeHint")}</p>
        </div>
      )}

      <TokenCalendarModal open={calendarOpen} onClose={() => setCalendarOpen(false)} />
    </section>
  );
}
