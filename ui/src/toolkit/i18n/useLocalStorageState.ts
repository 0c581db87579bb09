import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";

export interface LocalStorageStateOptions<T> {
  serialize?: (value: T) => string;
  deserialize?: (text: string) => T;
}

function readStored<T>(key: string, defaultValue: T, options?: LocalStorageStateOptions<T>): T {
  try {
    const text = window.localStorage.getItem(key);
    if (text === null) return defaultValue;
    return options?.deserialize ? options.deserialize(text) : (text as unknown as T);
  } catch (error) {
    console.warn(`读取 localStorage[${JSON.stringify(key)}] 失败，改用默认值`, error);
    return defaultValue;
  }
}

export function storedText<T>(value: T, options?: LocalStorageStateOptions<T>): string {
  const custom = options?.serialize?.(value);
  if (typeof custom === "string" && custom !== "") return custom;
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

/** A component state mirrored into local storage: read once on first render, written after every change. */
export function useLocalStorageState<T>(
  key: string,
  defaultValue: T,
  options?: LocalStorageStateOptions<T>,
): [T, Dispatch<SetStateAction<T>>] {
  const [value, setValue] = useState<T>(() => readStored(key, defaultValue, options));
  const latestOptions = useRef(options);
  latestOptions.current = options;

  useEffect(() => {
    try {
      window.localStorage.setItem(key, storedText(value, latestOptions.current));
    } catch (error) {
      console.warn(`写入 localStorage[${JSON.stringify(key)}] 失败（已忽略）`, error);
    }
  }, [key, value]);

  return [value, setValue];
}
