// Closes an open table when the user clicks anywhere outside it.
import { useEffect, useRef, type RefObject } from "react";

export function useCloseOnOutsideClick(rootRef: RefObject<HTMLElement | null>, open: boolean, close: () => void): void {
  const latestClose = useRef(close);
  latestClose.current = close;
  useEffect(() => {
    if (!open) return;
    // On the click, not the press: closing shrinks the page, which would move what is being clicked away
    // from under the pointer before the button is released. The click's path, not its target, since the
    // click that opened the table may have removed its own button by now.
    const onClick = (event: MouseEvent) => {
      if (rootRef.current && !event.composedPath().includes(rootRef.current)) latestClose.current();
    };
    document.addEventListener("click", onClick);
    return () => document.removeEventListener("click", onClick);
  }, [rootRef, open]);
}
