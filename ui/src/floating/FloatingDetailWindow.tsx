// The page of the detail window: takes the capsule's latest card request, acknowledges it so that the back
// end shows the window, fades the card in a frame later and passes the card's actions back.
import { useCallback, useEffect, useRef, useState } from "react";
import type { DetailView } from "./detailView";
import { detailAction, getDetail, type FloatingDetailRequest } from "./floatingCommands";
import { FloatingDetailCard, type CardAction } from "./FloatingDetailCard";
import { listen } from "../toolkit/ipc";

type Request = FloatingDetailRequest<DetailView>;

const ignore = () => undefined;

/** The request as announced by the back end, and the page's own start-up read when no event came first. */
function useDetailRequest(): Request | null {
  const [request, setRequest] = useState<Request | null>(null);
  useEffect(() => {
    let active = true;
    let eventArrived = false;
    let stop: (() => void) | null = null;
    listen<Request | null>("floating-detail-update", ({ payload }) => {
      if (!active) return;
      eventArrived = true;
      setRequest(payload ?? null);
    })
      .then((off) => {
        if (!active) return off();
        stop = off;
        return getDetail<DetailView>().then((stored) => {
          if (active && !eventArrived) setRequest(stored);
        });
      })
      .catch(ignore);
    return () => {
      active = false;
      stop?.();
    };
  }, []);
  return request;
}

export function FloatingDetailWindow() {
  const request = useDetailRequest();
  const [shown, setShown] = useState(false);
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!request) {
      setShown(false);
      return;
    }
    const { view, revision } = request;
    const theme = view.model?.theme;
    if (theme) {
      document.documentElement.setAttribute("data-theme", theme);
      document.documentElement.style.colorScheme = theme;
    }
    let cancelled = false;
    let frame: number | null = null;
    detailAction(view.focusRequested ? "ready-focus" : "ready", revision).then(() => {
      if (cancelled) return;
      frame = requestAnimationFrame(() => {
        frame = null;
        setShown(view.visible);
        if (view.focusRequested)
          card.current?.querySelector<HTMLButtonElement>(".floating-detail-footer button")?.focus();
      });
    }, ignore);
    return () => {
      cancelled = true;
      if (frame !== null) cancelAnimationFrame(frame);
    };
  }, [request]);

  const action = useCallback((name: CardAction) => {
    detailAction(name).catch(ignore);
  }, []);

  return (
    <div ref={card} data-testid="floating-detail-root" className="floating-page">
      {request && <FloatingDetailCard view={{ ...request.view, visible: shown }} action={action} />}
    </div>
  );
}
