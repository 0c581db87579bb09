import { describe, expect, it } from "vitest";
import { parseThemePreference, readThemePreference, resolveTheme } from "./theme";

function storageWith(value: string | null): () => Storage {
  return () => ({ getItem: () => value }) as unknown as Storage;
}

const throwingStorage = () => {
  throw new DOMException("blocked", "SecurityError");
};

describe("theme resolution", () => {
  it.each([
    ["dark", false, "dark", "dark"],
    ["dark", true, "dark", "dark"],
    ["light", true, "light", "light"],
    ["system", true, "system", "dark"],
    ["system", false, "system", "light"],
    ["purple", true, "system", "dark"],
    ["", false, "system", "light"],
    [null, true, "system", "dark"],
  ] as const)("stored %j with system dark %s: preference %s, theme %s", (stored, systemDark, preference, theme) => {
    const read = readThemePreference(storageWith(stored));
    expect(read).toBe(preference);
    expect(resolveTheme(read, systemDark)).toBe(theme);
  });

  it.each([true, false])("storage throwing counts as system (system dark %s)", (systemDark) => {
    const read = readThemePreference(throwingStorage);
    expect(read).toBe("system");
    expect(resolveTheme(read, systemDark)).toBe(systemDark ? "dark" : "light");
  });

  it("storage whose read throws counts as system", () => {
    const storage = () =>
      ({
        getItem: () => {
          throw new Error("nope");
        },
      }) as unknown as Storage;
    expect(readThemePreference(storage)).toBe("system");
  });

  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", "system"],
    ["Dark", "system"],
    [undefined, "system"],
    [3, "system"],
  ])("parses %j as %s", (value, expected) => {
    expect(parseThemePreference(value)).toBe(expected);
  });
});
