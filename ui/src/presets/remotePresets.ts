// The remote preset index and its files: unsigned outside input, validated entry by entry, all or nothing.
import { isInApp } from "../toolkit/ipc";
import { fetchLayerPreset, fetchLayerPresetIndex, LAYER_PRESETS_INDEX_URL } from "../toolkit/content";
import { validateLayerPreset, type LayerPreset } from "./layerPreset";
import { mapLimited } from "./mapLimited";

/** At most this many requests to the store are pending at once. */
export const PRESET_FETCHES_IN_FLIGHT = 4;

export interface PresetTexts {
  index(): Promise<string>;
  file(name: string): Promise<string>;
}

const PRESET_FILE = /^[A-Za-z0-9._/-]+$/;

async function fetchText(fetcher: typeof fetch, url: string): Promise<string> {
  const answer = await fetcher(url);
  if (!answer.ok) throw new Error(`HTTP ${answer.status}`);
  return answer.text();
}

/** Through the back end inside the desktop shell; straight from the store's web address in a browser. */
export function defaultPresetTexts(fetcher: typeof fetch = fetch): PresetTexts {
  if (isInApp()) return { index: fetchLayerPresetIndex, file: fetchLayerPreset };
  return browserPresetTexts(LAYER_PRESETS_INDEX_URL, fetcher);
}

export function browserPresetTexts(indexUrl: string, fetcher: typeof fetch): PresetTexts {
  return {
    index: () => fetchText(fetcher, indexUrl),
    file: (name) => fetchText(fetcher, indexUrl.replace(/index\.json$/, name)),
  };
}

function indexFiles(text: string): string[] {
  const index: unknown = JSON.parse(text);
  const entries: unknown = (index as { presets?: unknown } | null)?.presets ?? [];
  if (!Array.isArray(entries)) throw new Error("bad index");
  if (entries.length === 0) throw new Error("empty index");
  return entries.map((entry: { id?: unknown; file?: unknown } | null) => {
    const file = typeof entry?.file === "string" ? entry.file : typeof entry?.id === "string" ? `${entry.id}.json` : "";
    if (!PRESET_FILE.test(file) || file.includes("..")) throw new Error("bad preset file");
    return file;
  });
}

export async function loadOfficialPresetsFromOss(texts: PresetTexts = defaultPresetTexts()): Promise<LayerPreset[]> {
  const files = indexFiles(await texts.index());
  return mapLimited(files, PRESET_FETCHES_IN_FLIGHT, async (file) => {
    const preset = validateLayerPreset(JSON.parse(await texts.file(file)), "official");
    if (!preset) throw new Error("bad preset schema");
    return preset;
  });
}
