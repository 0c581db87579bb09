// While a firmware step runs, the desktop shell refuses the main window's close request; the tray's
// quit still ends the program once the user confirms it there.
import { invoke, isInApp } from "../toolkit/ipc";

/** Installs the refusal; resolves with the function that removes it again. */
export async function guardWindowClose(): Promise<() => Promise<void>> {
  if (!isInApp()) return async () => undefined;
  const id = await invoke<number>("plugin:window|guard_close");
  return async () => {
    await invoke("plugin:window|release_close_guard", { id });
  };
}
