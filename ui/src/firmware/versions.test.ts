import { describe, expect, it } from "vitest";
import { compareVersions, isNewerVersion, manifestSemver } from "./versions";

describe("isNewerVersion", () => {
  it.each([
    ["v1-fw-20250301", "v1-fw-20250215", true],
    ["v1-fw-20250215", "v1-fw-20250301", false],
    ["v1-fw-20250301", " v1-fw-20250301 ", false],
    ["v1-fw-20250301", "v2-fw-20250301", true],
    ["v1-fw-20250301", "unknown", false],
    ["v1-fw-20250301", "", false],
    ["v1-fw-20250301", null, false],
    ["v1-fw-20250301", undefined, false],
    ["v1-fw-20250301", "2.3.0", true],
    ["2.3.0", "v1-fw-20250301", false],
    ["2.3.1", "2.3.0", true],
    ["2.3.0", "2.3.0", false],
    ["fw-20250301-fw-20240101", "fw-20250101", true],
    ["fw-202503011", "fw-20250301", false],
  ])("latest %j over current %j is %j", (latest, current, expected) => {
    expect(isNewerVersion(latest, current)).toBe(expected);
  });
});

describe("manifestSemver", () => {
  it.each([
    [{ app_version: "1.1.6", version: "2025 spring" }, "1.1.6"],
    [{ app_version: "beta", version: "1.1.6-rc" }, "1.1.6-rc"],
    [{ app_version: "", version: "1.2.3" }, "1.2.3"],
    [{ app_version: "1.2.3-beta" }, "1.2.3-beta"],
    [{ app_version: "1.2", version: "spring" }, ""],
    [{ version: "v1.2.3" }, ""],
    [{}, ""],
    [null, ""],
  ])("%j gives %j", (manifest, expected) => {
    expect(manifestSemver(manifest)).toBe(expected);
  });
});

describe("compareVersions", () => {
  it.each([
    ["1.1.5", "v1.1.5", 0],
    ["1.1.10", "1.1.9", 1],
    ["1.1.9", "1.1.10", -1],
    ["1.x", "1.0", 0],
    ["1.2", "1.2.0", 0],
    ["v1.10.0", "1.9.9", 1],
    ["V2", "1.99.99", 1],
    [" 1.2.3 ", "1.2.3", 0],
    ["1.2.3-beta", "1.2.3", 0],
    ["1.2.4-beta", "1.2.3", 1],
    ["0.0.0", "0.0.1", -1],
    ["vv1", "0", 0],
  ])("%j against %j is %j", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});
