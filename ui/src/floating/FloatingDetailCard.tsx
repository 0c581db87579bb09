// One capsule slot's task: agent, number and state, title, activity, project, last activity, tokens of
// today, an error line and the dock, open-client and close buttons. Every text from the monitor is text.
import { ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Maximize2, X, type LucideIcon } from "lucide-react";
import { useRef, type FocusEvent, type KeyboardEvent } from "react";
import { TASK_STATE_KEYS, TaskStateIcon } from "../monitor";
import { fillPlaceholder, useI18n, type DictionaryKey, type Translate } from "../toolkit/i18n";
import type { DetailModel, DetailView } from "./detailView";
import type { DetailAction } from "./floatingCommands";
import type { Edge } from "./geometry";
import { TaskState } from "./slots";

export type CardAction = Exclude<DetailAction, "ready" | "ready-focus">;

export const docks: { edge: Edge; icon: LucideIcon; label: DictionaryKey }[] = [
  { edge: "left", icon: ArrowLeft, label: "floatDockLeft" },
  { edge: "top", icon: ArrowUp, label: "floatDockTop" },
  { edge: "bottom", icon: ArrowDown, label: "floatDockBottom" },
  { edge: "right", icon: ArrowRight, label: "floatDockRight" },
];

const ICON_SIZE = 14;

export function taskLabel(t: Translate, slot: number): string {
  return fillPlaceholder(t("floatTaskNumber"), "{n}", slot + 1);
}

function activityText(model: DetailModel, t: Translate): string {
  if (model.monitorError) return t("floatMonitorNotRunning");
  if (model.state === TaskState.None) return t("floatNoTask");
  return model.activity || t("floatActivityUnavailable");
}

function timeRow(model: DetailModel, t: Translate): [string, string] {
  const label = t(model.updated !== undefined ? "floatLastActivity" : "floatStatusUpdated");
  const value = model.monitorError
    ? t("floatUnavailable")
    : model.updated || model.statusUpdated || t("floatUnavailable");
  return [label, value];
}

function tokensText(model: DetailModel, locale: string): string {
  const known = !model.monitorError && typeof model.tokens === "number" && model.tokens >= 0;
  return known ? model.tokens!.toLocaleString(locale) : "—";
}

export function FloatingDetailCard({ view, action }: { view: DetailView; action: (action: CardAction) => void }) {
  const { t, lang } = useI18n();
  const card = useRef<HTMLElement>(null);
  const { model, rect } = view;
  const label = taskLabel(t, model.slot);
  const state = TASK_STATE_KEYS[model.state] ? model.state : TaskState.Offline;
  const rows: [string, string][] = [[t("floatProject"), model.project || t("floatUnavailable")], timeRow(model, t)];
  if (model.showTokens) rows.push([t("floatHarnessTokens"), tokensText(model, lang === "zh" ? "zh-CN" : "en-US")]);

  const onBlur = (e: FocusEvent) => {
    const next = e.relatedTarget as Node | null;
    if (!next || !card.current?.contains(next)) action("blur");
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") action("dismiss");
  };

  return (
    // The card only reports pointer, focus and Escape to the capsule; its buttons are what the user operates.
    // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions
    <section
      ref={card}
      id="floating-task-detail"
      className="floating-detail"
      role="dialog"
      aria-label={label}
      data-visible={view.visible}
      style={{ left: rect.x, top: rect.y, width: rect.width, height: rect.height }}
      onPointerEnter={() => action("enter")}
      onPointerLeave={() => action("leave")}
      onFocus={() => action("focus")}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
    >
      <div className="floating-detail-head">
        <span className="floating-detail-half">
          <span className="floating-detail-clip">{model.harness}</span>
          <span aria-hidden="true" className="floating-detail-keep">
            ·
          </span>
          <span className="floating-detail-keep">{label}</span>
        </span>
        <span className="floating-detail-half" data-testid="floating-detail-state">
          <TaskStateIcon state={state} size={13} />
          <span className="floating-detail-clip">{t(TASK_STATE_KEYS[state])}</span>
        </span>
      </div>
      <h2 className="floating-detail-title">{model.title || label}</h2>
      <p className="floating-detail-activity">{activityText(model, t)}</p>
      <dl className="floating-detail-list">
        {rows.map(([name, value]) => (
          <div key={name} className="contents">
            <dt>{name}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {model.error !== undefined && (
        <p className="floating-detail-error" role="status">
          {model.error}
        </p>
      )}
      <div className="floating-detail-footer">
        {docks.map(({ edge, icon: Icon, label: key }) => (
          <button key={edge} type="button" aria-label={t(key)} title={t(key)} onClick={() => action(edge)}>
            <Icon size={ICON_SIZE} aria-hidden="true" />
          </button>
        ))}
        <button
          type="button"
          className="floating-detail-open"
          aria-label={t("floatOpenClient")}
          title={t("floatOpenClient")}
          onClick={() => action("open-client")}
        >
          <Maximize2 size={ICON_SIZE} aria-hidden="true" />
        </button>
        <button type="button" aria-label={t("floatClose")} title={t("floatClose")} onClick={() => action("close")}>
          <X size={ICON_SIZE} aria-hidden="true" />
        </button>
      </div>
    </section>
  );
}
