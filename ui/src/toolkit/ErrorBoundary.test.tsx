import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

function Broken(): never {
  throw new Error("layer list exploded");
}

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("ErrorBoundary", () => {
  it("renders its children while nothing fails", () => {
    render(
      <ErrorBoundary>
        <p>fine</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText("fine")).toBeTruthy();
  });

  it("shows the error screen, logs the failure and reloads on request", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload } as Location);

    render(
      <ErrorBoundary>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByText("界面出现异常 / UI error")).toBeTruthy();
    expect(screen.getByText("Error: layer list exploded")).toBeTruthy();
    expect(error).toHaveBeenCalledWith(
      "Uncaught UI error",
      expect.objectContaining({ message: "layer list exploded" }),
      expect.any(String),
    );

    fireEvent.click(screen.getByRole("button", { name: "重新加载 / Reload" }));
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
