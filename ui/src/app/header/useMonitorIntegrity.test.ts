import { describe, expect, it } from "vitest";
import { lookup } from "../../toolkit/i18n";
import { integritySummary } from "./useMonitorIntegrity";

const t = (key: string) => lookup("en", key);

describe("integritySummary", () => {
  it.each([
    [{ missing: ["a.js", "b.js"], modified: [] }, `${t("monitorIntegrityMissing")} a.js、b.js`],
    [{ missing: [], modified: ["c.json"] }, `${t("monitorIntegrityModified")} c.json`],
    [
      { missing: ["a.js"], modified: ["c.json", "d.sh"] },
      `${t("monitorIntegrityMissing")} a.js ${t("monitorIntegrityModified")} c.json、d.sh`,
    ],
  ])("%j", (faults, line) => {
    expect(integritySummary(t, { ok: false, ...faults })).toBe(line);
  });
});
