import { afterEach, describe, expect, it } from "vitest";
import { rememberFirmware } from "./useFirmwareMemory";

describe("rememberFirmware", () => {
  afterEach(() => localStorage.clear());

  it("stores the first version silently and hints once when it changes", () => {
    expect(rememberFirmware(localStorage, "0aff", "2.3.1")).toBe(false);
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.3.1");
    expect(rememberFirmware(localStorage, "0aff", "2.3.1")).toBe(false);
    expect(rememberFirmware(localStorage, "0aff", "2.4.0")).toBe(true);
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.4.0");
    expect(rememberFirmware(localStorage, "0aff", "2.4.0")).toBe(false);
  });

  it("still reports the change when the new version cannot be stored", () => {
    localStorage.setItem("lv.lastFw.K", "1");
    const full = {
      getItem: (k: string) => localStorage.getItem(k),
      setItem: () => {
        throw new Error("quota");
      },
    } as unknown as Storage;
    expect(rememberFirmware(full, "K", "2")).toBe(true);
  });
});
