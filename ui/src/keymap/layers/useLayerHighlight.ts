// The layer lit after a preset was applied to it.
import { useCallback, useEffect, useRef, useState } from "react";

const HIGHLIGHT_MS = 2600;

/** The layer id lit after an apply; it goes dark after 2600 ms unless another one was lit meanwhile. */
export function useLayerHighlight() {
  const [layerId, setLayerId] = useState<number | undefined>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const highlight = useCallback((id: number) => {
    clearTimeout(timer.current);
    setLayerId(id);
    timer.current = setTimeout(() => setLayerId(undefined), HIGHLIGHT_MS);
  }, []);
  return { layerId, highlight };
}
