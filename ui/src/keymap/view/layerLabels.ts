// How layers and keys are named in the editor's texts.
import type { keymap_Layer } from "../../device";
import type { LanguageCode } from "../../toolkit/i18n";
import type { LayerChoice } from "../behaviors";

export function layerChoices(layers: keymap_Layer[]): LayerChoice[] {
  return layers.map((layer, index) => ({ id: layer.id, name: layer.name || String(index) }));
}

export function layerHeaderLabel(lang: LanguageCode, name: string): string {
  return lang === "zh" ? `层「${name}」` : `Layer "${name}"`;
}

export function keyHeaderLabel(lang: LanguageCode, n: number): string {
  return lang === "zh" ? `第 ${n} 键` : `Key ${n}`;
}
