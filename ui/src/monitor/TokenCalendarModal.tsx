// A month of the agents' token use: a calendar of daily totals and a ring chart of each agent's share.
import { ChevronLeft, ChevronRight, RefreshCw, X } from "lucide-react";
import { useState } from "react";
import { isInApp } from "../toolkit/ipc";
import { useI18n } from "../toolkit/i18n";
import { GenericModal, closeAnimated, useModalRef } from "../toolkit/modal";
import { Tooltip } from "../toolkit/Tooltip";
import { failureText } from "../device";
import { formatTokens } from "./formatTokens";
import { harnessColor } from "./harnessColors";
import { harnessLabel } from "./harnesses";
import type { DailyHistory } from "./liveData";
import { monitorStart } from "./monitorCommands";
import { agentShares, monthScope, sumCounts, type AgentShare } from "./tokenShares";
import { useHarnessHistory } from "./useHarnessHistory";

const WEEKDAYS_ZH = ["日", "一", "二", "三", "四", "五", "六"];
const WEEKDAYS_EN = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
const RING = { box: 120, centre: 60, radius: 44, width: 14 };
const RETRY_SPIN_MS = 1200;

const pad = (n: number) => String(n).padStart(2, "0");
const dayKey = (year: number, month: number, day: number) => `${year}-${pad(month + 1)}-${pad(day)}`;

function Donut({ shares, total, scopeText }: { shares: AgentShare[]; total: number; scopeText: string }) {
  const circumference = 2 * Math.PI * RING.radius;
  let offset = 0;
  return (
    <svg
      viewBox={`0 0 ${RING.box} ${RING.box}`}
      className="size-32 shrink-0"
      role="img"
      aria-label={`${formatTokens(total)} ${scopeText}`}
    >
      <circle
        cx={RING.centre}
        cy={RING.centre}
        r={RING.radius}
        fill="none"
        strokeWidth={RING.width}
        className="stroke-base-300"
      />
      {shares.map((s) => {
        const length = s.fraction * circumference;
        const segment = (
          <circle
            key={s.id}
            data-harness={s.id}
            cx={RING.centre}
            cy={RING.centre}
            r={RING.radius}
            fill="none"
            stroke={harnessColor(s.id)}
            strokeWidth={RING.width}
            strokeDasharray={`${length} ${circumference - length}`}
            strokeDashoffset={-offset}
            transform={`rotate(-90 ${RING.centre} ${RING.centre})`}
          >
            <title>{`${s.label} ${formatTokens(s.count)} ${s.share}%`}</title>
          </circle>
        );
        offset += length;
        return segment;
      })}
      <text
        x={RING.centre}
        y={RING.centre - 2}
        textAnchor="middle"
        className="fill-base-content text-[15px] font-semibold"
      >
        {formatTokens(total)}
      </text>
      <text x={RING.centre} y={RING.centre + 14} textAnchor="middle" className="fill-base-content/55 text-[9px]">
        {scopeText}
      </text>
    </svg>
  );
}

function Legend({ shares }: { shares: AgentShare[] }) {
  const { t } = useI18n();
  if (shares.length === 0) return <p className="text-xs text-base-content/55">{t("harnessTokenEmpty")}</p>;
  return (
    <table data-testid="calendar-legend" className="w-full text-xs tabular-nums">
      <thead>
        <tr className="text-base-content/50">
          <th className="text-left font-normal" />
          <th className="text-right font-normal" />
          <th className="text-right font-normal">{t("tokenCalendarShare")}</th>
        </tr>
      </thead>
      <tbody>
        {shares.map((s) => (
          <tr key={s.id} data-harness={s.id}>
            <td className="py-0.5 text-left">
              <span className="mr-1.5 inline-block size-2 rounded-full" style={{ background: harnessColor(s.id) }} />
              {s.label}
            </td>
            <td className="text-right">{formatTokens(s.count)}</td>
            <td className="text-right">{s.share}%</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function MonthGrid({
  year,
  month,
  byDay,
  selected,
  onSelect,
}: {
  year: number;
  month: number;
  byDay: DailyHistory | null;
  selected: string | null;
  onSelect: (day: string) => void;
}) {
  const { lang } = useI18n();
  const now = new Date();
  const todayKey = dayKey(now.getFullYear(), now.getMonth(), now.getDate());
  const firstWeekday = new Date(year, month, 1).getDay();
  const days = new Date(year, month + 1, 0).getDate();
  const weekdays = lang.startsWith("zh") ? WEEKDAYS_ZH : WEEKDAYS_EN;
  return (
    <div data-testid="calendar-grid" className="grid grid-cols-7 gap-1 text-center">
      {weekdays.map((w) => (
        <div key={w} className="text-[11px] text-base-content/50">
          {w}
        </div>
      ))}
      {Array.from({ length: firstWeekday }, (_, i) => (
        <div key={`blank-${i}`} />
      ))}
      {Array.from({ length: days }, (_, i) => {
        const key = dayKey(year, month, i + 1);
        const counts = byDay?.[key];
        const isSelected = selected === key;
        return (
          <button
            key={key}
            type="button"
            data-day={key}
            aria-pressed={isSelected}
            onClick={() => onSelect(key)}
            className={`flex flex-col items-center rounded-md py-1 text-xs transition-colors ${
              isSelected ? "bg-primary text-primary-content" : "hover:bg-base-200"
            } ${key === todayKey ? "font-bold ring-1 ring-primary/60" : ""}`}
          >
            <span>{i + 1}</span>
            <span className={`text-[10px] tabular-nums ${isSelected ? "" : "text-base-content/55"}`}>
              {counts ? formatTokens(sumCounts(counts)) : "-"}
            </span>
          </button>
        );
      })}
    </div>
  );
}

function monthHeading(year: number, month: number, lang: string): string {
  if (lang.startsWith("zh")) return `${year}年${month + 1}月`;
  return new Date(year, month, 1).toLocaleString("en", { month: "long", year: "numeric" });
}

export function TokenCalendarModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t, lang } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: false });
  const history = useHarnessHistory(open);
  const [offset, setOffset] = useState(0);
  const [selected, setSelected] = useState<string | null>(null);
  const [spinning, setSpinning] = useState(false);
  const [starting, setStarting] = useState(false);
  const [startError, setStartError] = useState("");

  const now = new Date();
  const shown = new Date(now.getFullYear(), now.getMonth() + offset, 1);
  const year = shown.getFullYear();
  const month = shown.getMonth();
  const monthKey = `${year}-${pad(month + 1)}`;
  const scope = selected ? (history.byDay?.[selected] ?? {}) : monthScope(history.byDay, monthKey);
  const shares = agentShares(scope);
  const total = shares.reduce((sum, s) => sum + s.count, 0);
  const scopeText = t(selected ? "tokenCalendarScopeDay" : "tokenCalendarScopeMonth");
  // A history without a single day is no history: the box says so instead of a month of "-".
  const hasHistory = history.byDay !== null && Object.keys(history.byDay).length > 0;

  const moveMonth = (by: number) => {
    setOffset((o) => o + by);
    setSelected(null);
  };
  const retry = () => {
    setSpinning(true);
    setTimeout(() => setSpinning(false), RETRY_SPIN_MS);
    history.reload();
  };
  const openMonitor = async () => {
    setStarting(true);
    setStartError("");
    try {
      await monitorStart();
      history.reload();
    } catch (e) {
      setStartError(failureText(e));
    } finally {
      setStarting(false);
    }
  };
  const close = () => {
    if (ref.current) void closeAnimated(ref.current);
  };

  return (
    <GenericModal ref={ref} onClose={onClose} className="w-[min(38rem,94vw)] max-w-[94vw]">
      <div data-testid="token-calendar" className="flex flex-col gap-4">
        <div className="flex items-center justify-between gap-2">
          <h2 className="text-base font-semibold">{t("tokenCalendarOpen")}</h2>
          <div className="flex gap-1">
            <Tooltip label={t("dailyTokenRetryHint")}>
              <button
                type="button"
                aria-label={t("dailyTokenRetry")}
                onClick={retry}
                className="flex size-8 items-center justify-center rounded-md hover:bg-base-200"
              >
                <RefreshCw size={15} aria-hidden="true" className={spinning ? "animate-spin" : ""} />
              </button>
            </Tooltip>
            <button
              type="button"
              aria-label={t("close")}
              onClick={close}
              className="flex size-8 items-center justify-center rounded-md hover:bg-base-200"
            >
              <X size={16} aria-hidden="true" />
            </button>
          </div>
        </div>

        <div className="flex items-center justify-between">
          <button
            type="button"
            aria-label={t("dailyTokenPrevMonth")}
            onClick={() => moveMonth(-1)}
            className="flex size-8 items-center justify-center rounded-md hover:bg-base-200"
          >
            <ChevronLeft size={16} aria-hidden="true" />
          </button>
          <span data-testid="calendar-month" className="text-sm font-medium">
            {monthHeading(year, month, lang)}
          </span>
          <button
            type="button"
            aria-label={t("dailyTokenNextMonth")}
            onClick={() => moveMonth(1)}
            className="flex size-8 items-center justify-center rounded-md hover:bg-base-200"
          >
            <ChevronRight size={16} aria-hidden="true" />
          </button>
        </div>

        {hasHistory ? (
          <>
            <div className="flex items-center gap-4">
              <Donut shares={shares} total={total} scopeText={scopeText} />
              <div className="min-w-0 flex-1">
                <Legend shares={shares} />
              </div>
            </div>
            <MonthGrid year={year} month={month} byDay={history.byDay} selected={selected} onSelect={setSelected} />
            <div data-testid="calendar-day-detail" className="rounded-lg bg-base-200/60 p-3 text-xs">
              {selected ? (
                <DayDetail day={selected} counts={history.byDay?.[selected] ?? {}} />
              ) : (
                <p className="text-base-content/55">{t("tokenCalendarPickDay")}</p>
              )}
            </div>
          </>
        ) : (
          <div
            data-testid="calendar-empty"
            className="flex flex-col items-center gap-3 rounded-lg bg-base-200/60 p-6 text-center text-sm"
          >
            <p className="text-base-content/70">
              {t(history.error ? "dailyTokenErrorHint" : history.loading ? "dailyTokenStarting" : "harnessTokenEmpty")}
            </p>
            <div className="flex gap-2">
              {history.error && isInApp() && (
                <button
                  type="button"
                  disabled={starting}
                  onClick={() => void openMonitor()}
                  className="rounded-md bg-primary px-3 py-1 text-xs text-primary-content disabled:opacity-60"
                >
                  {t(starting ? "dailyTokenStarting" : "dailyTokenOpenMonitor")}
                </button>
              )}
              <button
                type="button"
                onClick={retry}
                className="rounded-md border border-base-300 px-3 py-1 text-xs hover:bg-base-100"
              >
                {t("dailyTokenRetry")}
              </button>
            </div>
            {startError && <p className="text-xs text-error">{startError}</p>}
          </div>
        )}

        <div className="flex flex-col gap-0.5 text-[11px] text-base-content/45">
          <p>{t("dailyTokenLegend")}</p>
          <p>{t("harnessTokenScopeHint")}</p>
        </div>
      </div>
    </GenericModal>
  );
}

function DayDetail({ day, counts }: { day: string; counts: Record<string, number> }) {
  const { t } = useI18n();
  const agents = agentShares(counts);
  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-baseline justify-between">
        <span className="font-medium">{day}</span>
        <span className="tabular-nums">{formatTokens(sumCounts(counts))}</span>
      </div>
      {agents.length === 0 ? (
        <p className="text-base-content/55">{t("harnessTokenEmpty")}</p>
      ) : (
        <div className="grid grid-cols-2 gap-x-4 gap-y-1">
          {agents.map((a) => (
            <div key={a.id} className="flex justify-between gap-2">
              <span>{harnessLabel(a.id)}</span>
              <span className="tabular-nums">{formatTokens(a.count)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
