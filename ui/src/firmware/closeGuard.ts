// While a firmware step runs, the desktop shell refuses the main window's close request; the tray's
// quit and Ctrl+Q still end the program at once.
import { useEffect } from "react";
import { invoke, isInApp } from "../toolkit/ipc";

/** Installs the refusal; resolves with the function that removes it again. */
export async function guardWindowClose(): Promise<() => Promise<void>> {
  if (!isInApp()) return async () => undefined;
  const id = await invoke<number>("plugin:window|guard_close");
  return async () => {
    await invoke("plugin:window|release_close_guard", { id });
  };
}

/** Keeps the refusal installed while `busy` holds; a failure to install it is logged with `failureText`. */
export function useCloseGuard(busy: boolean, failureText: string): void {
  useEffect(() => {
    if (!busy) return;
    let release: (() => Promise<void>) | null = null;
    let ended = false;
    guardWindowClose().then(
      (r) => (ended ? void r().catch(() => undefined) : (release = r)),
      (e) => console.error(failureText, e),
    );
    return () => {
      ended = true;
      void release?.().catch(() => undefined);
    };
  }, [busy, failureText]);
}
