// The rail's preset list: the built-in presets at once, merged with the remote ones once they are read.
import { useCallback, useEffect, useRef, useState } from "react";
import type { LayerPreset } from "./layerPreset";
import { OFFICIAL_PRESETS } from "./officialPresets";
import { mergePresets } from "./presetList";

export type PresetLoadState = "loading" | "oss" | "fallback";

export function usePresetList(load: () => Promise<LayerPreset[]>) {
  const [presets, setPresets] = useState<readonly LayerPreset[]>(OFFICIAL_PRESETS);
  const [state, setState] = useState<PresetLoadState>("loading");
  const attempt = useRef(0);

  const run = useCallback(() => {
    const mine = ++attempt.current;
    setState("loading");
    load().then(
      (remote) => {
        if (mine !== attempt.current) return;
        setPresets(mergePresets(remote));
        setState("oss");
      },
      (error: unknown) => {
        if (mine !== attempt.current) return;
        console.warn("Remote presets unavailable", error);
        setState("fallback");
      },
    );
  }, [load]);

  useEffect(() => {
    run();
    return () => {
      attempt.current += 1;
    };
  }, [run]);

  return { presets, state, retry: run };
}
