import { afterEach, describe, expect, it } from "vitest";
import { waitForElement } from "./waitForElement";

afterEach(() => {
  document.body.innerHTML = "";
});

describe("waitForElement", () => {
  it("resolves at once with an element that is already there", async () => {
    document.body.innerHTML = '<p class="here"></p>';
    expect(await waitForElement(".here")).toBe(document.querySelector(".here"));
  });

  it("resolves when the element appears", async () => {
    const started = Date.now();
    setTimeout(() => document.body.append(Object.assign(document.createElement("div"), { id: "late" })), 100);
    const found = await waitForElement("#late");
    expect(found?.id).toBe("late");
    expect(Date.now() - started).toBeLessThan(500);
  });

  it("resolves with null after the time limit", async () => {
    const started = Date.now();
    expect(await waitForElement("#never")).toBeNull();
    expect(Date.now() - started).toBeGreaterThanOrEqual(590);
  });
});
