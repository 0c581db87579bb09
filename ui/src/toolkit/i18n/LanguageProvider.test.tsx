import { act, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { LanguageProvider, useI18n } from "./LanguageProvider";
import { pkg } from "./pkg";

const wrapper = ({ children }: { children: ReactNode }) => <LanguageProvider>{children}</LanguageProvider>;

beforeEach(() => {
  localStorage.clear();
  document.documentElement.lang = "en";
});

describe("LanguageProvider", () => {
  it("starts in Chinese and stores the bare code", () => {
    const { result } = renderHook(() => useI18n(), { wrapper });
    expect(result.current.lang).toBe("zh");
    expect(result.current.t("taskStateDone")).toBe("完成");
    expect(localStorage.getItem("vantrel-studio-language")).toBe("zh");
    expect(document.documentElement.lang).toBe("zh-CN");
  });

  it("switches at once and keeps t stable until the language changes", () => {
    const { result, rerender } = renderHook(() => useI18n(), { wrapper });
    const firstT = result.current.t;
    rerender();
    expect(result.current.t).toBe(firstT);
    act(() => result.current.setLang("en"));
    expect(result.current.t).not.toBe(firstT);
    expect(result.current.t("taskStateDone")).toBe("Done");
    expect(localStorage.getItem("vantrel-studio-language")).toBe("en");
    expect(document.documentElement.lang).toBe("en");
  });

  it("keeps an unknown stored code but shows English", () => {
    localStorage.setItem("vantrel-studio-language", "fr");
    const { result } = renderHook(() => useI18n(), { wrapper });
    expect(result.current.lang).toBe("fr");
    expect(result.current.t("taskStateIdle")).toBe("Idle");
    expect(document.documentElement.lang).toBe("en");
  });

  it("is Chinese with a do-nothing setLang outside a provider", () => {
    function Probe() {
      const { t, lang, setLang } = useI18n();
      setLang("en");
      return <span>{`${lang}:${t("taskStateRunning")}`}</span>;
    }
    render(<Probe />);
    expect(screen.getByText("zh:运行")).toBeTruthy();
    expect(localStorage.getItem("vantrel-studio-language")).toBeNull();
  });
});

describe("pkg", () => {
  it("describes the UI package", () => {
    expect(pkg).toEqual({ name: "vantrel-studio", version: "1.1.5" });
  });
});
