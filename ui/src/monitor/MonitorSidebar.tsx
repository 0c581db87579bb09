// The monitor's block in the editor's sidebar: the controls over the token panel in one frame, or the
// token panel alone where the monitor cannot be controlled (a plain browser).
import { HarnessTokenPanel } from "./HarnessTokenPanel";
import { useMonitorControls } from "./MonitorControlsProvider";
import { SidebarMonitorControls } from "./SidebarMonitorControls";

export function MonitorSidebar() {
  const { monitorSupported, floatingSupported } = useMonitorControls();
  if (!monitorSupported && !floatingSupported) return <HarnessTokenPanel />;
  return (
    <div
      data-testid="monitor-sidebar"
      className="flex flex-col gap-3 rounded-xl border border-base-300 bg-base-100 p-2.5"
    >
      <SidebarMonitorControls />
      <hr className="border-base-300" />
      <HarnessTokenPanel embedded />
    </div>
  );
}
