import { describe, expect, it } from "vitest";
import { isFloatingRole, roleFromQuery } from "./roles";

describe("window role", () => {
  it.each([
    ["", "main", false],
    ["?window=floating", "floating", true],
    ["?window=floating-detail", "floating-detail", true],
    ["?window=floatng", "main", false],
    ["?window=FLOATING", "main", false],
    ["?window=", "main", false],
    ["?onboarding=1&window=floating-detail", "floating-detail", true],
  ] as const)("%j is the %s role", (search, role, floating) => {
    expect(roleFromQuery(search)).toBe(role);
    expect(isFloatingRole(roleFromQuery(search))).toBe(floating);
  });
});
