// Thin wrappers of the back end's serial commands; answers and failures pass through unchanged.
import { invoke } from "../toolkit/ipc";

export type DeviceKind = "studio" | "other" | "busy" | "monitor";

export interface AvailableDevice {
  label: string;
  id: string;
  kind: DeviceKind;
  busyReason: string | null;
  connected: boolean;
}

export const list_devices = () => invoke<AvailableDevice[]>("serial_list_devices");
export const serial_last_port = () => invoke<string | null>("serial_last_port");
export const install_usbser_driver = () => invoke<unknown>("install_usbser_driver");
export const serial_driver_issue = () => invoke<boolean>("serial_driver_issue");
export const serial_repair_needed = () => invoke<boolean>("serial_repair_needed");
export const serial_repair_ghosts = () => invoke<string>("serial_repair_ghosts");
