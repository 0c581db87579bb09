// Place of the bootloader rescue panel at the top of the device list; it shows nothing yet.
export interface BootloaderRepairProps {
  /** Called with true while the panel takes over the list. */
  onActive?: (active: boolean) => void;
  onBusyChange?: (busy: boolean) => void;
}

export function BootloaderRepair(_props: BootloaderRepairProps) {
  return null;
}
