// The drawing's zoom, kept in local storage: "auto" or a factor.
export type Zoom = "auto" | number;

export const ZOOM_STORAGE_KEY = "keymapScale";
export const ZOOM_LEVELS: readonly number[] = [0.25, 0.5, 0.75, 1, 1.25, 1.5, 2];

export function readZoom(text: string): Zoom {
  if (text === "auto") return "auto";
  const value = Number(text);
  return Number.isFinite(value) && value !== 0 && text.trim() !== "" ? value : "auto";
}

export const zoomText = (zoom: Zoom): string => String(zoom);
