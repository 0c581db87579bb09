import { en, zh } from "./dictionary";

export type LanguageCode = string;

const hasText = (table: Record<string, string>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** The text of a key: the chosen table, then English, then the key itself. */
export function lookup(lang: LanguageCode, key: string): string {
  const table: Record<string, string> = lang === "zh" ? zh : en;
  if (hasText(table, key)) return table[key];
  if (hasText(en, key)) return (en as Record<string, string>)[key];
  return key;
}

/** Replaces the first occurrence of a placeholder such as "{n}" with the value as text. */
export function fillPlaceholder(text: string, placeholder: string, value: unknown): string {
  return text.replace(placeholder, () => String(value));
}
