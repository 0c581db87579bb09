import { afterEach, describe, expect, it, vi } from "vitest";
import { waitForElement } from "./waitForElement";

afterEach(() => {
  vi.useRealTimers();
  document.body.innerHTML = "";
});

describe("waitForElement", () => {
  it("resolves at once with an element that is already there", async () => {
    document.body.innerHTML = '<p class="here"></p>';
    expect(await waitForElement(".here")).toBe(document.querySelector(".here"));
  });

  it("resolves when the element appears, before the time limit", async () => {
    vi.useFakeTimers();
    setTimeout(() => document.body.append(Object.assign(document.createElement("div"), { id: "late" })), 100);
    const found = waitForElement("#late");
    await vi.advanceTimersByTimeAsync(100);
    const settled = await Promise.race([found, Promise.resolve("still waiting")]);
    expect(settled).toBe(document.querySelector("#late"));
  });

  it("resolves with null after the time limit", async () => {
    const started = Date.now();
    expect(await waitForElement("#never")).toBeNull();
    expect(Date.now() - started).toBeGreaterThanOrEqual(590);
  });
});
