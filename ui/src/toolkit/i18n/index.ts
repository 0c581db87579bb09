export { LanguageProvider, LANGUAGE_STORAGE_KEY, useI18n, type Translate } from "./LanguageProvider";
export { useLocalStorageState, type LocalStorageStateOptions } from "./useLocalStorageState";
export { lookup, fillPlaceholder, type LanguageCode } from "./lookup";
export { en, zh, DICTIONARY_KEYS, type DictionaryKey } from "./dictionary";
export { pkg } from "./pkg";
