// Place of the monitor and floating-window controls' context, which is built separately.
import type { ReactNode } from "react";

export function MonitorControlsProvider({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
