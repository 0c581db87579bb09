// The monitor program's controls and live data in the UI.
export { MonitorControlsProvider } from "./MonitorControlsProvider";
export { MonitorSidebar } from "./MonitorSidebar";
export { useLayerHarnessMapping } from "./useLayerHarnessMapping";
export { useMonitorControls, type MonitorControls, type MonitorState } from "./MonitorControlsProvider";
export {
  monitorCheckIntegrity,
  monitorExportDiagnostics,
  monitorInstall,
  type MonitorIntegrity,
} from "./monitorCommands";
