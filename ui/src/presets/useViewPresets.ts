// The preset list the keymap view names agents' layers from: the store's list once it arrives, else the
// built-in one. Unlike the rail's list it is not merged and it never reports failures.
import { useEffect, useState } from "react";
import { OFFICIAL_PRESETS } from "./officialPresets";
import type { LayerPreset } from "./layerPreset";
import { loadOfficialPresetsFromOss } from "./remotePresets";

const loadRemote = () => loadOfficialPresetsFromOss();

export function useViewPresets(load: () => Promise<LayerPreset[]> = loadRemote): readonly LayerPreset[] {
  const [presets, setPresets] = useState<readonly LayerPreset[]>(OFFICIAL_PRESETS);
  useEffect(() => {
    let mounted = true;
    load().then(
      (remote) => {
        if (mounted && remote.length > 0) setPresets(remote);
      },
      () => undefined,
    );
    return () => {
      mounted = false;
    };
  }, [load]);
  return presets;
}
