// The capsule page: four task slots from the monitor's live data on a bar that is dragged, docked to a
// screen edge, activates a slot on click and opens a slot's task card beside it.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type MouseEvent,
  type PointerEvent,
} from "react";
import { TASK_STATE_KEYS, TaskStateIcon, activateSlot, harnessLabel } from "../monitor";
import { useI18n } from "../toolkit/i18n";
import { listen } from "../toolkit/ipc";
import { useTheme } from "../toolkit/theme";
import { CardLife } from "./cardLife";
import { DetailRequestChain, detailView, requestText } from "./detailView";
import { FloatingDetailCard, type CardAction, taskLabel } from "./FloatingDetailCard";
import { floatingToggle, isFloatingSupported, mainWindowShow, updateDetail } from "./floatingCommands";
import { CAPSULE_SCALE, type Edge, type Point } from "./geometry";
import { gripWithin, movedFarEnough } from "./press";
import { SLOT_COUNT, TaskState, slotState } from "./slots";
import { useCapsuleConfig, useLiveData } from "./useCapsuleData";
import { useFloatingPlacement } from "./useFloatingPlacement";
import { useReducedMotion } from "./useReducedMotion";

interface Press {
  pointerId: number;
  start: Point;
  grip: Point;
  moved: boolean;
  slot: number | null;
  agent: string | undefined;
  taskId: string | undefined;
}

const EDGES: readonly string[] = ["left", "top", "bottom", "right"] satisfies Edge[];
const ignore = () => undefined;
const errorText = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" ? e : JSON.stringify(e));

export function FloatingWindow() {
  const { t } = useI18n();
  const theme = useTheme();
  const inShell = isFloatingSupported();
  const [error, setError] = useState("");
  const reportError = useCallback((e: unknown) => setError(errorText(e)), []);
  const placement = useFloatingPlacement(reportError);
  const { live, failed: liveFailed } = useLiveData();
  const config = useCapsuleConfig(reportError);
  const reducedMotion = useReducedMotion();
  const [selected, setSelected] = useState<number | null>(null);
  const [cardVisible, setCardVisible] = useState(false);
  const [focusRequested, setFocusRequested] = useState(false);
  const [dragging, setDragging] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const press = useRef<Press | null>(null);
  const mounted = useRef(true);

  const states = useMemo(
    () => Array.from({ length: SLOT_COUNT }, (_, n) => slotState(n, live, liveFailed)),
    [live, liveFailed],
  );
  // Handlers run later than the render that made them; they read the latest values from here.
  const latest = useRef({ live, liveFailed, config, states, placement, reducedMotion, selected });
  latest.current = { live, liveFailed, config, states, placement, reducedMotion, selected };

  const [card] = useState(
    () =>
      new CardLife({
        canOpen: () => !latest.current.config.clickThrough && press.current === null,
        pressing: () => press.current !== null,
        mounted: () => mounted.current,
        reducedMotion: () => latest.current.reducedMotion,
        select: setSelected,
        expand: (open) => latest.current.placement.expand(open),
        setVisible: setCardVisible,
        setFocusRequested,
      }),
  );
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      card.dispose();
    };
  }, [card]);

  // Another agent or click-through turned on: the card belongs to nothing any more.
  const agent = live?.harness;
  const first = useRef(true);
  useEffect(() => {
    if (first.current) first.current = false;
    else card.close(true);
  }, [agent, config.clickThrough, card]);

  const activate = useCallback((slot: number) => {
    const { liveFailed: failed, states: now } = latest.current;
    if (!isFloatingSupported() || failed || now[slot] === TaskState.None) return;
    setError("");
    activateSlot(slot).catch((e) => setError(errorText(e)));
  }, []);

  const onCardAction = useCallback(
    (action: CardAction) => {
      switch (action) {
        case "enter":
          return card.keep(false);
        case "focus":
          return card.keep(true);
        case "leave":
          return card.scheduleClose();
        case "blur":
          card.cardHasFocus = false;
          return card.scheduleClose();
        case "dismiss":
          return card.close();
        case "open-client":
          return void mainWindowShow().catch((e) => setError(errorText(e)));
        case "close":
          return void floatingToggle(false, latest.current.config).catch((e) => setError(errorText(e)));
        default:
          if (EDGES.includes(action)) latest.current.placement.dock(action as Edge).catch(ignore);
      }
    },
    [card],
  );

  useEffect(() => {
    if (!isFloatingSupported()) return;
    let stop: (() => void) | null = null;
    let active = true;
    listen<string>("floating-detail-action", ({ payload }) => onCardAction(payload as CardAction))
      .then((off) => (active ? (stop = off) : off()))
      .catch(ignore);
    return () => {
      active = false;
      stop?.();
    };
  }, [onCardAction]);

  const endPress = useCallback(
    (cancelled: boolean) => {
      const p = press.current;
      if (!p) return;
      press.current = null;
      setDragging(false);
      if (body.current?.hasPointerCapture(p.pointerId)) body.current.releasePointerCapture(p.pointerId);
      if (p.moved) {
        latest.current.placement.finish(p.grip, cancelled).catch(ignore);
        return;
      }
      if (cancelled || p.slot === null) return;
      const now = latest.current.live;
      if (now?.harness !== p.agent || now?.tasks[p.slot]?.id !== p.taskId) return;
      activate(p.slot);
      card.open(p.slot, true);
    },
    [activate, card],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      endPress(true);
      card.close(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [endPress, card]);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || latest.current.config.clickThrough || press.current) return;
    const rect = e.currentTarget.getBoundingClientRect();
    const pointer = { x: e.clientX, y: e.clientY };
    const slotElement = (e.target as Element).closest<HTMLElement>("[data-slot]");
    const slot = slotElement ? Number(slotElement.dataset.slot) : null;
    press.current = {
      pointerId: e.pointerId,
      start: pointer,
      grip: gripWithin(rect, pointer),
      moved: false,
      slot,
      agent: live?.harness,
      taskId: slot === null ? undefined : live?.tasks[slot]?.id,
    };
    e.currentTarget.setPointerCapture(e.pointerId);
    card.interrupt();
    e.preventDefault();
  };

  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = press.current;
    if (!p || e.pointerId !== p.pointerId) return;
    if (!p.moved) {
      if (!movedFarEnough(p.start, { x: e.clientX, y: e.clientY })) return;
      p.moved = true;
      setDragging(true);
      placement.startDrag();
      card.close(true);
    }
    placement.move(p.grip).catch(ignore);
  };

  const onPointerEnd = (e: PointerEvent<HTMLDivElement>, cancelled: boolean) => {
    if (press.current?.pointerId === e.pointerId) endPress(cancelled);
  };

  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    card.open(latest.current.selected ?? 0, true);
  };

  const onBackgroundPress = (e: PointerEvent<HTMLDivElement>) => {
    if (!body.current?.contains(e.target as Node)) card.close();
  };

  const { layout } = placement;
  const agentLabel = live?.harness ? harnessLabel(live.harness) : t("floatNoMonitor");
  const view =
    selected !== null && layout.detail
      ? detailView({
          slot: selected,
          rect: layout.detail,
          visible: cardVisible,
          focusRequested,
          harness: agentLabel,
          state: states[selected],
          live,
          liveFailed,
          showTokens: config.showTokens,
          error,
          theme,
        })
      : null;
  const request = requestText(layout.detailFrame, view);

  const [requests] = useState(() => new DetailRequestChain(updateDetail, reportError));
  useEffect(() => {
    if (inShell) requests.update(request);
  }, [inShell, request, requests]);

  const capsuleStyle = {
    left: layout.capsule.x,
    top: layout.capsule.y,
    width: layout.capsule.width,
    height: layout.capsule.height,
    "--capsule-scale": CAPSULE_SCALE,
  } as CSSProperties;

  return (
    <div
      data-testid="floating-root"
      className="floating-page"
      onPointerDown={onBackgroundPress}
      onContextMenu={onContextMenu}
    >
      <div
        ref={body}
        className="floating-capsule"
        role="group"
        aria-label={t("floatCapsuleHint")}
        data-vertical={layout.vertical}
        data-dragging={dragging}
        data-edge={layout.placement.edge ?? "free"}
        style={capsuleStyle}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={(e) => onPointerEnd(e, false)}
        onPointerCancel={(e) => onPointerEnd(e, true)}
        onLostPointerCapture={(e) => onPointerEnd(e, true)}
      >
        {states.map((state, n) => (
          <button
            key={n}
            type="button"
            className="floating-slot"
            data-slot={n}
            data-state={state}
            aria-label={`${taskLabel(t, n)} · ${t(TASK_STATE_KEYS[state])}`}
            aria-expanded={selected === n && cardVisible}
            aria-haspopup="dialog"
            aria-keyshortcuts="ArrowDown"
            // Marked only: an empty slot still opens its card on hover, and a press on it grips the body.
            aria-disabled={state === TaskState.None}
            onPointerEnter={() => card.open(n)}
            onPointerLeave={() => card.scheduleClose()}
            onFocus={() => card.open(n, true)}
            onBlur={() => card.scheduleClose()}
            onKeyDown={(e) => {
              if (e.key !== "ArrowDown") return;
              e.preventDefault();
              card.keyboardOpened = true;
              setFocusRequested(true);
              card.open(n, true);
            }}
            onClick={(e) => {
              // Pointer clicks are the press rules' business; this is Enter or Space.
              if (e.detail !== 0) return;
              activate(n);
              card.open(n, true);
            }}
          >
            <TaskStateIcon state={state} size={19 * CAPSULE_SCALE} />
          </button>
        ))}
      </div>
      {!inShell && view && layout.detailFrame && (
        <FloatingDetailCard
          view={{
            ...view,
            rect: {
              ...view.rect,
              x: view.rect.x + (layout.detailFrame.x - layout.frame.x) / placement.monitor().scale,
              y: view.rect.y + (layout.detailFrame.y - layout.frame.y) / placement.monitor().scale,
            },
          }}
          action={onCardAction}
        />
      )}
    </div>
  );
}
