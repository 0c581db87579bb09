import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";

export interface LocalStorageStateOptions<T> {
  serialize?: (value: T) => string;
  deserialize?: (text: string) => T;
}

interface FirstRead<T> {
  value: T;
  /** The stored text the value came from (null when none was stored), undefined when reading failed. */
  text: string | null | undefined;
}

function storedItem(key: string): string | null | undefined {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return undefined;
  }
}

function readStored<T>(key: string, defaultValue: T, options?: LocalStorageStateOptions<T>): FirstRead<T> {
  let text: string | null | undefined;
  try {
    text = window.localStorage.getItem(key);
    if (text === null) return { value: defaultValue, text };
    return { value: options?.deserialize ? options.deserialize(text) : (text as unknown as T), text };
  } catch (error) {
    console.warn(`读取 localStorage[${JSON.stringify(key)}] 失败，改用默认值`, error);
    return { value: defaultValue, text };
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
  const [firstRead] = useState(() => readStored(key, defaultValue, options));
  const [value, setValue] = useState<T>(firstRead.value);
  const latestOptions = useRef(options);
  latestOptions.current = options;
  const unwritten = useRef(true);

  useEffect(() => {
    const first = unwritten.current;
    unwritten.current = false;
    // Another window of the application may have stored a newer choice since the first render read this one;
    // writing the stale value back would undo that choice.
    if (first && firstRead.text !== undefined && storedItem(key) !== firstRead.text) return;
    try {
      window.localStorage.setItem(key, storedText(value, latestOptions.current));
    } catch (error) {
      console.warn(`写入 localStorage[${JSON.stringify(key)}] 失败（已忽略）`, error);
    }
  }, [firstRead, key, value]);

  return [value, setValue];
}
