import { useSyncExternalStore } from "react";

export type ThemePreference = "system" | "light" | "dark";
export type Theme = "light" | "dark";

export const THEME_STORAGE_KEY = "lv.theme";
const DARK_QUERY = "(prefers-color-scheme: dark)";

export function parseThemePreference(value: unknown): ThemePreference {
  return value === "light" || value === "dark" || value === "system" ? value : "system";
}

/** Reads the stored preference; anything unreadable counts as "system". */
export function readThemePreference(getStorage: () => Storage | undefined): ThemePreference {
  try {
    return parseThemePreference(getStorage()?.getItem(THEME_STORAGE_KEY));
  } catch {
    return "system";
  }
}

export function resolveTheme(preference: ThemePreference, systemDark: boolean): Theme {
  if (preference === "dark") return "dark";
  if (preference === "light") return "light";
  return systemDark ? "dark" : "light";
}

function darkQuery(): MediaQueryList | undefined {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return undefined;
  try {
    return window.matchMedia(DARK_QUERY);
  } catch {
    return undefined;
  }
}

function pageStorage(): Storage | undefined {
  return typeof window === "undefined" ? undefined : window.localStorage;
}

let preference: ThemePreference = readThemePreference(pageStorage);
let effective: Theme = resolveTheme(preference, darkQuery()?.matches ?? false);
const listeners = new Set<() => void>();

function apply(): void {
  effective = resolveTheme(preference, darkQuery()?.matches ?? false);
  if (typeof document !== "undefined") {
    const root = document.documentElement;
    root.setAttribute("data-theme", effective);
    root.style.colorScheme = effective;
  }
  for (const listener of [...listeners]) listener();
}

apply();
darkQuery()?.addEventListener("change", () => {
  if (preference === "system") apply();
});

export function setThemePreference(next: ThemePreference): void {
  preference = parseThemePreference(next);
  try {
    pageStorage()?.setItem(THEME_STORAGE_KEY, preference);
  } catch {
    // the choice still applies to this page
  }
  apply();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useTheme(): Theme {
  return useSyncExternalStore(
    subscribe,
    () => effective,
    () => effective,
  );
}

export function useThemePreference(): [ThemePreference, (next: ThemePreference) => void] {
  const current = useSyncExternalStore(
    subscribe,
    () => preference,
    () => preference,
  );
  return [current, setThemePreference];
}
