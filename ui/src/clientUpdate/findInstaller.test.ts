import { describe, expect, it } from "vitest";
import type { AppManifest } from "../firmware";
import { detectPlatform } from "./detectPlatform";
import { findInstaller } from "./findInstaller";

const WINDOWS_UA =
  "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36";
const MAC_UA =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15";
const LINUX_UA =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";

describe("detectPlatform", () => {
  it.each([
    [WINDOWS_UA, "windows"],
    [MAC_UA, "macos"],
    [LINUX_UA, "linux"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X)", "macos"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", "unknown"],
    ["", "unknown"],
  ])("%s is %s", (ua, platform) => {
    expect(detectPlatform(ua)).toBe(platform);
  });
});

const file = (name: string) => ({ name, sha256: "a".repeat(64) });

describe("findInstaller", () => {
  it.each<[string, AppManifest, Parameters<typeof findInstaller>[1], string | undefined]>([
    [
      "windows prefers the exe",
      { platforms: { windows: { files: [file("a.msi"), file("b.exe")] } } },
      "windows",
      "b.exe",
    ],
    ["windows then the msi", { platforms: { windows: { files: [file("a.zip"), file("b.msi")] } } }, "windows", "b.msi"],
    [
      "windows else the first file",
      { platforms: { windows: { files: [file("a.zip"), file("b.7z")] } } },
      "windows",
      "a.zip",
    ],
    ["macos prefers the dmg", { platforms: { macos: { files: [file("a.zip"), file("b.dmg")] } } }, "macos", "b.dmg"],
    ["macos from the older mac entry", { platforms: { mac: { files: [file("old.dmg")] } } }, "macos", "old.dmg"],
    [
      "macos keeps its own entry over mac",
      { platforms: { macos: { files: [file("new.dmg")] }, mac: { files: [file("old.dmg")] } } },
      "macos",
      "new.dmg",
    ],
    ["windows does not read mac", { platforms: { mac: { files: [file("old.dmg")] } } }, "windows", undefined],
    ["linux takes the first file", { platforms: { linux: { files: [file("a.AppImage")] } } }, "linux", "a.AppImage"],
    ["unknown has none", { platforms: { windows: { files: [file("a.exe")] } } }, "unknown", undefined],
    ["no platforms at all", {}, "windows", undefined],
  ])("%s", (_name, manifest, platform, expected) => {
    expect(findInstaller(manifest, platform)?.name).toBe(expected);
  });
});
