// Share codes: a layer preset as one line of text that people pass to each other.
export const SHARE_CODE_PREFIX = "LVL1-";

export interface SharedKey {
  keyPosition: number;
  behavior: string;
  param1?: number;
  param2?: number;
  label?: string;
}

export interface SharedKnobBinding {
  sensorIndex: number;
  behavior: string;
  param1?: number;
  param2?: number;
}

export interface SharedLayer {
  name: string;
  keys: SharedKey[];
  sensorBindings?: SharedKnobBinding[];
  sensor?: string;
  platform?: "mobile" | "desktop";
  icons?: Array<"mobile" | "desktop">;
}

const LABEL_MAX = 64;

/** The text's UTF-8 bytes in URL-safe Base64 without trailing "=". */
export function toBase64Url(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function keyEntry(key: SharedKey): unknown[] {
  const entry: unknown[] = [key.keyPosition, key.behavior, key.param1 ?? 0, key.param2 ?? 0];
  const label = key.label?.trim();
  if (label) entry.push(label.slice(0, LABEL_MAX));
  return entry;
}

export function encodeShareCode(preset: SharedLayer): string {
  const body: Record<string, unknown> = { s: 1, n: preset.name, k: preset.keys.map(keyEntry) };
  if (preset.sensorBindings && preset.sensorBindings.length > 0)
    body.z = preset.sensorBindings.map((b) => [b.sensorIndex, b.behavior, b.param1 ?? 0, b.param2 ?? 0]);
  if (preset.sensor) body.x = preset.sensor;
  if (preset.platform) body.p = preset.platform;
  if (preset.icons && preset.icons.length > 0) body.i = preset.icons;
  return SHARE_CODE_PREFIX + toBase64Url(JSON.stringify(body));
}
