// The monitor program's controls and live data in the UI.
export { MonitorControlsProvider } from "./MonitorControlsProvider";
export { MonitorSidebar } from "./MonitorSidebar";
export { useLayerHarnessMapping } from "./useLayerHarnessMapping";
export { fetchLive, type MonitorLiveData } from "./liveData";
export { TASK_STATE_KEYS, TaskStateIcon } from "./TaskStateIcon";
export { harnessLabel } from "./harnesses";
export { activateSlot } from "./monitorCommands";
