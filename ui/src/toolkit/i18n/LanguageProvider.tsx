import { createContext, useCallback, useContext, useEffect, useMemo, type ReactNode } from "react";
import type { DictionaryKey } from "./dictionary";
import { lookup, type LanguageCode } from "./lookup";
import { useLocalStorageState } from "./useLocalStorageState";

export const LANGUAGE_STORAGE_KEY = "vantrel-studio-language";

interface LanguageContextValue {
  lang: LanguageCode;
  setLang: (lang: LanguageCode) => void;
}

const LanguageContext = createContext<LanguageContextValue>({ lang: "zh", setLang: () => undefined });

export function LanguageProvider({ children }: { children?: ReactNode }) {
  const [lang, setLang] = useLocalStorageState<LanguageCode>(LANGUAGE_STORAGE_KEY, "zh");

  useEffect(() => {
    document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
  }, [lang]);

  const value = useMemo(() => ({ lang, setLang }), [lang, setLang]);
  return <LanguageContext.Provider value={value}>{children}</LanguageContext.Provider>;
}

export type Translate = (key: DictionaryKey | (string & {})) => string;

export function useI18n(): { t: Translate; lang: LanguageCode; setLang: (lang: LanguageCode) => void } {
  const { lang, setLang } = useContext(LanguageContext);
  const t = useCallback<Translate>((key) => lookup(lang, key), [lang]);
  return { t, lang, setLang };
}
