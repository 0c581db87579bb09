// The place at the top of the device list where the bootloader rescue panel shows. The app puts the
// panel there, so the device list needs nothing of the firmware subsystem; without one it shows nothing.
import { createContext, useContext, type ComponentType } from "react";

export interface BootloaderRepairProps {
  /** Called with true while the panel takes over the list. */
  onActive?: (active: boolean) => void;
  onBusyChange?: (busy: boolean) => void;
}

export const BootloaderRepairPanel = createContext<ComponentType<BootloaderRepairProps> | null>(null);

export function BootloaderRepairSlot(props: BootloaderRepairProps) {
  const Panel = useContext(BootloaderRepairPanel);
  return Panel ? <Panel {...props} /> : null;
}
