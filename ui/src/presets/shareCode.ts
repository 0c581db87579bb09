// Share codes: a layer preset as one line of text that people pass to each other.
import { toBehaviorNode } from "../keymap";
import { validateLayerPreset, type LayerPreset, type PresetPlatform } from "./layerPreset";

export const SHARE_CODE_PREFIX = "LVL1-";
export const SHARE_CODE_MAX_LENGTH = 20_000;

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

/** What a share code carries of a preset. */
export interface SharedLayer {
  name: string;
  keys: SharedKey[];
  sensorBindings?: SharedKnobBinding[];
  sensor?: string;
  platform?: PresetPlatform;
  icons?: PresetPlatform[];
}

export type ShareCodeError = "prefix" | "too-large" | "shape" | "empty" | "decode";

export type DecodedShareCode =
  { ok: true; preset: LayerPreset; acceptedKeys: number; droppedKeys: number } | { ok: false; error: ShareCodeError };

const LABEL_MAX = 64;
const URL_SAFE_TEXT = /^[A-Za-z0-9_-]*$/;

/** The text's UTF-8 bytes in URL-safe Base64 without trailing "=". */
export function toBase64Url(text: string): string {
  let binary = "";
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

/** Back from URL-safe Base64 to text; raises on text outside that alphabet. Invalid UTF-8 becomes U+FFFD. */
export function fromBase64Url(encoded: string): string {
  const bare = encoded.replace(/={1,2}$/, "");
  if (!URL_SAFE_TEXT.test(bare)) throw new Error("not URL-safe Base64");
  const padded = bare.replace(/-/g, "+").replace(/_/g, "/") + "=".repeat((4 - (bare.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder().decode(bytes);
}

function keyEntry(key: SharedKey): unknown[] {
  const entry: unknown[] = [key.keyPosition, toBehaviorNode(key.behavior), key.param1 ?? 0, key.param2 ?? 0];
  const label = key.label?.trim();
  if (label) entry.push(label.slice(0, LABEL_MAX));
  return entry;
}

export function encodeShareCode(preset: SharedLayer): string {
  const body: Record<string, unknown> = { s: 1, n: preset.name, k: preset.keys.map(keyEntry) };
  if (preset.sensorBindings && preset.sensorBindings.length > 0)
    body.z = preset.sensorBindings.map((b) => [
      b.sensorIndex,
      toBehaviorNode(b.behavior),
      b.param1 ?? 0,
      b.param2 ?? 0,
    ]);
  if (typeof preset.sensor === "string" && preset.sensor) body.x = preset.sensor;
  if (preset.platform) body.p = preset.platform;
  if (preset.icons && preset.icons.length > 0) body.i = preset.icons;
  return SHARE_CODE_PREFIX + toBase64Url(JSON.stringify(body));
}

type Body = Record<string, unknown>;

function parseBody(encoded: string): Body | undefined {
  try {
    const parsed: unknown = JSON.parse(fromBase64Url(encoded));
    if (typeof parsed !== "object" || parsed === null) return {};
    const body = parsed as Body;
    if (body.z !== undefined && !Array.isArray(body.z)) return undefined;
    return body;
  } catch {
    return undefined;
  }
}

const keyFrom = (element: unknown) => {
  if (!Array.isArray(element)) return { keyPosition: -1 };
  const [keyPosition, behavior, param1, param2, label] = element as unknown[];
  const trimmed = typeof label === "string" ? label.trim() : "";
  return { keyPosition, behavior, param1, param2, ...(trimmed ? { label: trimmed } : {}) };
};

const sensorBindingFrom = (element: unknown) => {
  if (!Array.isArray(element)) return { sensorIndex: -1 };
  const [sensorIndex, behavior, param1, param2] = element as unknown[];
  return { sensorIndex, behavior, param1, param2 };
};

/** A share code's preset, or the kind of fault that stopped it; never raises. */
export function decodeShareCode(text: string, now: () => number = Date.now): DecodedShareCode {
  const code = text.trim().replace(/\s+/g, "");
  if (!code.startsWith(SHARE_CODE_PREFIX)) return { ok: false, error: "prefix" };
  if (code.length > SHARE_CODE_MAX_LENGTH) return { ok: false, error: "too-large" };
  const body = parseBody(code.slice(SHARE_CODE_PREFIX.length));
  if (!body) return { ok: false, error: "decode" };
  if (body.s !== 1 || typeof body.n !== "string" || body.n === "" || !Array.isArray(body.k))
    return { ok: false, error: "shape" };
  const preset = validateLayerPreset(
    {
      schema: 1,
      id: `shared-${now()}`,
      name: body.n,
      source: "shared",
      sensor: body.x,
      sensorBindings: Array.isArray(body.z) ? body.z.map(sensorBindingFrom) : undefined,
      keys: body.k.map(keyFrom),
      platform: body.p,
      icons: body.i,
    },
    "shared",
  );
  if (!preset) return { ok: false, error: "empty" };
  return { ok: true, preset, acceptedKeys: preset.keys.length, droppedKeys: body.k.length - preset.keys.length };
}
