// The monitor program's controls and live data in the UI.
export { MonitorControlsProvider } from "./MonitorControlsProvider";
export { MonitorSidebar } from "./MonitorSidebar";
export { useLayerHarnessMapping } from "./useLayerHarnessMapping";
