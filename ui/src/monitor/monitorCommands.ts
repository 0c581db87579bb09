// The monitor's back-end commands, each passing its answer or error through.
import { invoke } from "../toolkit/ipc";

export interface MonitorStatus {
  installed: boolean;
  running: boolean;
  version: string;
  mode: string;
}

export interface MonitorIntegrity {
  ok: boolean;
  missing: string[];
  modified: string[];
}

/** Layer number in decimal -> agent id. */
export type LayerHarnessMap = Record<string, string>;

export const monitorInstall = () => invoke<MonitorStatus>("monitor_install");
export const monitorStatus = () => invoke<MonitorStatus>("monitor_status");
export const monitorStart = () => invoke<MonitorStatus>("monitor_start");
export const monitorStop = () => invoke<MonitorStatus>("monitor_stop");
export const monitorSetMode = (mode: string) => invoke<MonitorStatus>("monitor_set_mode", { mode });
export const monitorExportDiagnostics = () => invoke<string>("monitor_export_diagnostics");
/** Activates task slot 0 to 3 as the keypad's slot key would. */
export const activateSlot = (slot: number) => invoke<null>("activate_slot", { slot });
export const monitorCheckIntegrity = () => invoke<MonitorIntegrity>("monitor_check_integrity");

export async function monitorPushMapping(mapping: LayerHarnessMap): Promise<void> {
  await invoke("monitor_push_mapping", { mapping });
}
