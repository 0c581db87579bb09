// The capsule's placement for its page: the current layout and the steps that change it.
import { useEffect, useMemo, useRef, useState } from "react";
import { listen } from "../toolkit/ipc";
import {
  floatingApplyFrame,
  floatingGetEnvironment,
  floatingSavePlacement,
  isFloatingSupported,
} from "./floatingCommands";
import { initialLayout, type Edge, type FloatingLayout, type FloatingMonitor, type Point } from "./geometry";
import { PlacementController, RECHECK_MS, type PlacementBackEnd } from "./placementController";

const shellBackEnd: PlacementBackEnd = {
  getEnvironment: floatingGetEnvironment,
  applyFrame: floatingApplyFrame,
  savePlacement: floatingSavePlacement,
};

const ignore = () => undefined;

export interface FloatingPlacement {
  layout: FloatingLayout;
  /** The display the layout was computed for. */
  monitor(): FloatingMonitor;
  expand(open: boolean): Promise<void>;
  startDrag(): void;
  move(grip: Point): Promise<void>;
  finish(grip: Point, cancelled: boolean): Promise<void>;
  dock(edge: Edge | null): Promise<void>;
}

export function useFloatingPlacement(onError: (error: unknown) => void): FloatingPlacement {
  const [layout, setLayout] = useState<FloatingLayout>(initialLayout);
  const errorRef = useRef(onError);
  errorRef.current = onError;
  const [controller] = useState(
    () => new PlacementController(isFloatingSupported() ? shellBackEnd : null, setLayout, (e) => errorRef.current(e)),
  );

  useEffect(() => {
    controller.reload().catch(ignore);
    let stopListening: (() => void) | null = null;
    let unmounted = false;
    if (isFloatingSupported())
      listen("floating-layout-reset", () => controller.reload().catch(ignore))
        .then((off) => (unmounted ? off() : (stopListening = off)))
        .catch(ignore);
    const recheck = setInterval(() => controller.recheck().catch(ignore), RECHECK_MS);
    return () => {
      unmounted = true;
      controller.dispose();
      clearInterval(recheck);
      stopListening?.();
    };
  }, [controller]);

  return useMemo(
    () => ({
      layout,
      monitor: () => controller.monitor,
      expand: (open: boolean) => controller.expand(open),
      startDrag: () => controller.startDrag(),
      move: (grip: Point) => controller.move(grip),
      finish: (grip: Point, cancelled: boolean) => controller.finish(grip, cancelled),
      dock: (edge: Edge | null) => controller.dock(edge),
    }),
    [layout, controller],
  );
}
