// The layer lit after a preset was applied to it.
import { useCallback, useEffect, useRef, useState } from "react";

const HIGHLIGHT_MS = 2600;

/**
 * The layer id lit after an apply; it goes dark after 2600 ms unless another one was lit meanwhile.
 * `count` grows with every highlight, so an apply that gives back a layer id still lit flashes it again.
 */
export function useLayerHighlight() {
  const [lit, setLit] = useState<{ layerId: number | undefined; count: number }>({ layerId: undefined, count: 0 });
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const highlight = useCallback((id: number) => {
    clearTimeout(timer.current);
    setLit((held) => ({ layerId: id, count: held.count + 1 }));
    timer.current = setTimeout(() => setLit((held) => ({ ...held, layerId: undefined })), HIGHLIGHT_MS);
  }, []);
  return { layerId: lit.layerId, count: lit.count, highlight };
}
