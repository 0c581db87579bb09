// The last key pressed on the computer, shown for 3 s.
import { useEffect, useState } from "react";
import { hostKeyEventLabel } from "./hostKeyLabel";

export const HOST_KEY_SHOWN_MS = 3000;

export function useHostKeyCaption(active: boolean): string | undefined {
  const [caption, setCaption] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!active) {
      setCaption(undefined);
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.repeat || event.isComposing) return;
      setCaption(hostKeyEventLabel(event));
      clearTimeout(timer);
      timer = setTimeout(() => setCaption(undefined), HOST_KEY_SHOWN_MS);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      clearTimeout(timer);
    };
  }, [active]);
  return caption;
}
