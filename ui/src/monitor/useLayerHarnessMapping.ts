// Keeps the monitor's layer map in step with the keypad's layers and the agent presets.
import { useEffect, useMemo } from "react";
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
  // Edits that leave every layer's agent as it was send nothing.
  const mappingText = useMemo(
    () => JSON.stringify(buildLayerHarnessMap(layers, presets, presetHarnessId)),
    [layers, presets, presetHarnessId],
  );
  useEffect(() => {
    updateHarnessMapping(JSON.parse(mappingText));
  }, [mappingText, updateHarnessMapping]);
}
