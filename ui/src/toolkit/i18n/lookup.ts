import { en, zh } from "./dictionary";

export type LanguageCode = string;

const hasText = (table: Record<string, string>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

export interface TextTables {
  en: Record<string, string>;
  zh: Record<string, string>;
}

/** The text of a key: the chosen table, then English, then the key itself. */
export function lookupIn(tables: TextTables, lang: LanguageCode, key: string): string {
  const table = lang === "zh" ? tables.zh : tables.en;
  if (hasText(table, key)) return table[key];
  if (hasText(tables.en, key)) return tables.en[key];
  return key;
}

const DICTIONARY: TextTables = { en, zh };

export function lookup(lang: LanguageCode, key: string): string {
  return lookupIn(DICTIONARY, lang, key);
}

/** Replaces the first occurrence of a placeholder such as "{n}" with the value as text. */
export function fillPlaceholder(text: string, placeholder: string, value: unknown): string {
  return text.replace(placeholder, () => String(value));
}
