// Keeps the monitor's layer map in step with the keypad's layers and the agent presets.
import { useEffect } from "react";
import { buildLayerHarnessMap, type NamedLayer } from "./layerHarnessMap";
import { useMonitorControls } from "./MonitorControlsProvider";

const NO_PRESETS: readonly never[] = [];
const noAgent = () => undefined;

export function useLayerHarnessMapping<P extends { name: string }>(
  layers: readonly NamedLayer[] | null | undefined,
  presets: readonly P[] = NO_PRESETS,
  presetHarnessId: (preset: P) => string | null | undefined = noAgent,
): void {
  const { updateHarnessMapping } = useMonitorControls();
  // Built on every render: a renamed layer may keep its list's identity. A map that did not change is not sent.
  const mappingText = JSON.stringify(buildLayerHarnessMap(layers, presets, presetHarnessId));
  useEffect(() => {
    updateHarnessMapping(JSON.parse(mappingText));
  }, [mappingText, updateHarnessMapping]);
}
