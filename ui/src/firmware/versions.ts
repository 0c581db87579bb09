// The version rules that decide whether an update is offered.
import type { AppManifest } from "./manifestTypes";

const FIRMWARE_DATE = /fw-(\d{8})(?!\d)/;
const SEMVER_START = /^\d+\.\d+\.\d+/;

/** The build date YYYYMMDD of the first "fw-" + eight digits in `version`, or 0. */
function firmwareDate(version: string): number {
  const match = FIRMWARE_DATE.exec(version);
  return match ? Number(match[1]) : 0;
}

/** True when the firmware `latest` should be offered over `current`. */
export function isNewerVersion(latest: string, current: string | null | undefined): boolean {
  if (!current || current === "unknown") return false;
  const latestDate = firmwareDate(latest);
  const currentDate = firmwareDate(current);
  if (latestDate !== currentDate) return latestDate > currentDate;
  // Same date (or none): a differently named build is still offered.
  return latest.trim() !== current.trim();
}

/** The application's semantic version from its manifest, or "". */
export function manifestSemver(manifest: AppManifest | null | undefined): string {
  const appVersion = manifest?.app_version;
  if (typeof appVersion === "string" && appVersion !== "" && SEMVER_START.test(appVersion)) return appVersion;
  const version = manifest?.version;
  if (typeof version === "string" && SEMVER_START.test(version)) return version;
  return "";
}

function versionParts(version: string): number[] {
  return version
    .trim()
    .replace(/^[vV]/, "")
    .split(".")
    .map((part) => {
      const digits = /^\d+/.exec(part);
      return digits ? Number(digits[0]) : 0;
    });
}

/** 1 when `a` is greater, -1 when smaller, 0 when equal; missing parts count 0. */
export function compareVersions(a: string, b: string): 1 | -1 | 0 {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i++) {
    const l = left[i] ?? 0;
    const r = right[i] ?? 0;
    if (l !== r) return l > r ? 1 : -1;
  }
  return 0;
}
