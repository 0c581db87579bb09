import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ExternalLink } from "./ExternalLink";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ExternalLink", () => {
  it.each(["https://example.com/docs", "HTTP://example.com", "Https://x.y", "/download"])(
    "%s renders a safe link",
    (href) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
      const { container } = render(<ExternalLink href={href}>docs</ExternalLink>);
      const link = container.querySelector("a")!;
      expect(link.getAttribute("href")).toBe(href);
      expect(link.target).toBe("_blank");
      expect(link.rel.split(" ").sort()).toEqual(["noopener", "noreferrer"]);
      expect(warn).not.toHaveBeenCalled();
    },
  );

  it.each([
    "mailto:someone@example.com",
    "javascript:alert(1)",
    "//evil.example",
    "/\\evil.example",
    "ftp://x",
    "download",
    "",
  ])("%j renders plain text and warns", (href) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { container } = render(<ExternalLink href={href}>label</ExternalLink>);
    expect(container.querySelector("a")).toBeNull();
    expect(container.textContent).toBe("label");
    expect(warn).toHaveBeenCalledWith("ExternalLink 拒绝了非 http(s) 链接：", href);
  });
});
