// The monitor program's controls and live data in the UI.
export { MonitorControlsProvider } from "./MonitorControlsProvider";
export { HARNESS_LIST, harnessLabel, harnessLayerName, type HarnessEntry } from "./harnesses";
export { MonitorSidebar } from "./MonitorSidebar";
export { useLayerHarnessMapping } from "./useLayerHarnessMapping";
export { useMonitorControls, type MonitorControls, type MonitorState } from "./MonitorControlsProvider";
export {
  activateSlot,
  monitorCheckIntegrity,
  monitorExportDiagnostics,
  monitorInstall,
  type MonitorIntegrity,
} from "./monitorCommands";
export { fetchLive, type MonitorLiveData } from "./liveData";
export { TASK_STATE_KEYS, TaskStateIcon } from "./TaskStateIcon";
export type { CapsuleCommands } from "./capsuleCommands";
export { DEFAULT_FLOATING_CONFIG, type CapsulePlacement, type Edge, type FloatingConfig } from "./floatingConfig";
