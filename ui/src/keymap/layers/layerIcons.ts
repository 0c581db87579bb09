// Platform icons of layers, kept on this computer per keypad serial number and layer id.
import type { Platform } from "./PlatformIcon";

export const LAYER_ICONS_KEY = "lv.layerIcons.v2";
/** The older store, keyed by layer name: read once, never written. */
export const LEGACY_LAYER_ICONS_KEY = "lv.layerIcons";

export type IconStore = Record<string, Platform[]>;

const PLATFORMS: readonly string[] = ["mobile", "desktop"];

function platformsOf(value: unknown): Platform[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.filter((p): p is Platform => typeof p === "string" && PLATFORMS.includes(p));
}

/** An unreadable or missing value counts as an empty store. */
export function readIconStore(key: string): IconStore {
  try {
    const parsed: unknown = JSON.parse(window.localStorage.getItem(key) ?? "{}");
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    const store: IconStore = {};
    for (const [name, value] of Object.entries(parsed)) {
      const platforms = platformsOf(value);
      if (platforms) store[name] = platforms;
    }
    return store;
  } catch {
    return {};
  }
}

export function writeIconStore(store: IconStore): void {
  try {
    window.localStorage.setItem(LAYER_ICONS_KEY, JSON.stringify(store));
  } catch {
    // storage failures only cost the icons
  }
}

export function iconKey(deviceSerial: string | undefined, layerId: number): string {
  return `${deviceSerial || "local"}:${layerId}`;
}

export function layerIcons(
  store: IconStore,
  legacy: IconStore,
  deviceSerial: string | undefined,
  layer: { id: number; name: string },
): Platform[] {
  return store[iconKey(deviceSerial, layer.id)] ?? legacy[layer.name] ?? [];
}
