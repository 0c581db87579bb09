import { describe, expect, it } from "vitest";
import { fillPlaceholder, lookup, lookupIn } from "./lookup";

const tables = {
  en: { shared: "Shared", englishOnly: "Only English", emptyInChinese: "Not empty", emptyInEnglish: "" },
  zh: { shared: "共用", emptyInChinese: "" },
};

describe("lookup", () => {
  it.each([
    ["zh", "shared", "共用"],
    ["en", "shared", "Shared"],
    ["fr", "shared", "Shared"],
    ["zh", "englishOnly", "Only English"],
    ["zh", "emptyInChinese", ""],
    ["en", "emptyInEnglish", ""],
    ["zh", "missing", "missing"],
    ["en", "missing", "missing"],
    ["zh", "constructor", "constructor"],
    ["en", "toString", "toString"],
  ])("lang %s, key %s gives %j", (lang, key, expected) => {
    expect(lookupIn(tables, lang, key)).toBe(expected);
  });

  it("uses the real tables", () => {
    expect(lookup("zh", "taskStateIdle")).toBe("空闲");
    expect(lookup("en", "taskStateIdle")).toBe("Idle");
    expect(lookup("ZH", "taskStateIdle")).toBe("Idle");
    expect(lookup("zh", "noSuchKey")).toBe("noSuchKey");
  });
});

describe("fillPlaceholder", () => {
  it("replaces the first occurrence only", () => {
    expect(fillPlaceholder("Task {n} of {n}", "{n}", 3)).toBe("Task 3 of {n}");
  });

  it("inserts the value as plain text", () => {
    expect(fillPlaceholder("Save failed: {error}", "{error}", "$& $1 $$")).toBe("Save failed: $& $1 $$");
    expect(fillPlaceholder(lookup("zh", "floatTaskNumber"), "{n}", 0 + 1)).toBe("任务 1");
  });
});
