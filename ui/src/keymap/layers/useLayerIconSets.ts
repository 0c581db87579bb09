// The layer icon sets as the editor holds them: the current store, the old one as a fallback.
import { useCallback, useState } from "react";
import {
  iconKey,
  layerIcons,
  LAYER_ICONS_KEY,
  LEGACY_LAYER_ICONS_KEY,
  readIconStore,
  writeIconStore,
  type IconStore,
} from "./layerIcons";
import type { Platform } from "./PlatformIcon";

export function useLayerIconSets(deviceSerial: string | undefined) {
  const [legacy] = useState<IconStore>(() => readIconStore(LEGACY_LAYER_ICONS_KEY));
  const [store, setStore] = useState<IconStore>(() => readIconStore(LAYER_ICONS_KEY));

  const iconsOf = useCallback(
    (layer: { id: number; name: string }) => layerIcons(store, legacy, deviceSerial, layer),
    [store, legacy, deviceSerial],
  );
  const setIcons = useCallback(
    (layerId: number, platforms: Platform[]) => {
      setStore((held) => {
        const next = { ...held, [iconKey(deviceSerial, layerId)]: [...platforms] };
        writeIconStore(next);
        return next;
      });
    },
    [deviceSerial],
  );
  return { iconsOf, setIcons };
}
