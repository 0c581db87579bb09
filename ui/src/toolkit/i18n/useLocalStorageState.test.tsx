import { act, render, renderHook } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useLocalStorageState } from "./useLocalStorageState";

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("useLocalStorageState", () => {
  it("writes the default as bare text when nothing is stored", () => {
    const { result } = renderHook(() => useLocalStorageState("keymapScale", "auto"));
    expect(result.current[0]).toBe("auto");
    expect(localStorage.getItem("keymapScale")).toBe("auto");
  });

  it("hands the stored text to deserialize", () => {
    localStorage.setItem("keymapScale", "1.25");
    const deserialize = vi.fn((text: string) => (text === "auto" ? "auto" : Number(text)));
    const { result } = renderHook(() => useLocalStorageState<number | "auto">("keymapScale", "auto", { deserialize }));
    expect(deserialize).toHaveBeenCalledWith("1.25");
    expect(result.current[0]).toBe(1.25);
    expect(localStorage.getItem("keymapScale")).toBe("1.25");
  });

  it("returns the stored text unchanged without deserialize", () => {
    localStorage.setItem("lv.some", '"quoted"');
    const { result } = renderHook(() => useLocalStorageState("lv.some", "x"));
    expect(result.current[0]).toBe('"quoted"');
  });

  it.each([
    [{ a: 1, b: [2] }, '{"a":1,"b":[2]}'],
    [[1, "two"], '[1,"two"]'],
    [null, "null"],
    [1.25, "1.25"],
    [true, "true"],
    ["text", "text"],
  ])("stores %j as %s", (value, text) => {
    const { result } = renderHook(() => useLocalStorageState<unknown>("lv.value", "start"));
    act(() => result.current[1](value));
    expect(localStorage.getItem("lv.value")).toBe(text);
  });

  it("uses serialize when it gives a non-empty text, and falls back otherwise", () => {
    const { result, rerender } = renderHook(({ serialize }) => useLocalStorageState<number>("lv.n", 1, { serialize }), {
      initialProps: { serialize: (n: number) => `n=${n}` },
    });
    expect(localStorage.getItem("lv.n")).toBe("n=1");
    rerender({ serialize: () => "" });
    act(() => result.current[1](2));
    expect(localStorage.getItem("lv.n")).toBe("2");
  });

  it("takes an update function like a component state", () => {
    const { result } = renderHook(() => useLocalStorageState<number>("lv.count", 1));
    act(() => result.current[1]((n) => n + 1));
    act(() => result.current[1]((n) => n + 1));
    expect(result.current[0]).toBe(3);
    expect(localStorage.getItem("lv.count")).toBe("3");
  });

  it("falls back to the default with a warning when deserialize throws", () => {
    localStorage.setItem("lv.bad", "{not json");
    const { result } = renderHook(() =>
      useLocalStorageState("lv.bad", "fallback", { deserialize: (t) => JSON.parse(t) }),
    );
    expect(result.current[0]).toBe("fallback");
    expect(warn).toHaveBeenCalledWith('读取 localStorage["lv.bad"] 失败，改用默认值', expect.any(SyntaxError));
  });

  it("falls back to the default with a warning when reading throws", () => {
    const failure = new Error("storage blocked");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw failure;
    });
    const { result } = renderHook(() => useLocalStorageState("vantrel-studio-language", "zh"));
    expect(result.current[0]).toBe("zh");
    expect(warn).toHaveBeenCalledWith('读取 localStorage["vantrel-studio-language"] 失败，改用默认值', failure);
  });

  it("keeps the value in memory with a warning when writing throws", () => {
    const failure = new Error("quota");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw failure;
    });
    const { result } = renderHook(() => useLocalStorageState("lv.w", "a"));
    act(() => result.current[1]("b"));
    expect(result.current[0]).toBe("b");
    expect(warn).toHaveBeenCalledWith('写入 localStorage["lv.w"] 失败（已忽略）', failure);
  });

  it("reads the stored value only on the first render", () => {
    localStorage.setItem("lv.once", "first");
    const { result, rerender } = renderHook(() => useLocalStorageState("lv.once", "d"));
    localStorage.setItem("lv.once", "changed elsewhere");
    rerender();
    expect(result.current[0]).toBe("first");
  });

  // Another window of the application may store a newer value between this page's first render and its first
  // write; layout effects run in that gap.
  it.each([
    ["a stored value", "zh"],
    ["nothing stored", null],
  ])("keeps a value another window stored after the first render read %s", (_, stored) => {
    if (stored !== null) localStorage.setItem("vantrel-studio-language", stored);
    function Page() {
      const [lang] = useLocalStorageState("vantrel-studio-language", "zh");
      useLayoutEffect(() => localStorage.setItem("vantrel-studio-language", "en"), []);
      return <span>{lang}</span>;
    }
    render(<Page />);
    expect(localStorage.getItem("vantrel-studio-language")).toBe("en");
  });

  it("still writes the first value over a stored text it could not read", () => {
    localStorage.setItem("lv.bad", "{not json");
    renderHook(() => useLocalStorageState("lv.bad", { a: 1 }, { deserialize: (t) => JSON.parse(t) }));
    expect(localStorage.getItem("lv.bad")).toBe('{"a":1}');
  });
});
