import { describe, expect, it } from "vitest";
import { detectDownloadPlatform, findDownloadUrl } from "./downloadTables";
import { installerUrls } from "./loadDownloadManifest";

describe("detectDownloadPlatform", () => {
  it.each([
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", "android"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5)", "mac"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "unknown"],
  ])("%s is %s", (ua, platform) => {
    expect(detectDownloadPlatform(ua)).toBe(platform);
  });
});

describe("findDownloadUrl", () => {
  const urls = ["https://d.example/app.dmg", "https://d.example/Setup.exe?sig=1", "https://d.example/Setup.msi"];
  it.each([
    [".exe", "https://d.example/Setup.exe?sig=1"],
    [".msi", "https://d.example/Setup.msi"],
    [".dmg", "https://d.example/app.dmg"],
    [".pkg", undefined],
  ])("%s", (pattern, expected) => {
    expect(findDownloadUrl(urls, pattern)).toBe(expected);
  });
});

describe("installerUrls", () => {
  it("reads windows then macos, skipping entries without a text url", () => {
    const urls = installerUrls({
      platforms: {
        macos: { files: [{ name: "a.dmg", url: "https://d.example/a.dmg" }] },
        mac: { files: [{ name: "old.dmg", url: "https://d.example/old.dmg" }] },
        windows: {
          files: [
            { name: "a.exe", url: "https://d.example/a.exe" },
            { name: "nourl.msi" },
            { name: "b.msi", url: 7 as unknown as string },
            { name: "c.msi", url: "https://d.example/c.msi" },
          ],
        },
      },
    });
    expect(urls).toEqual(["https://d.example/a.exe", "https://d.example/c.msi", "https://d.example/a.dmg"]);
  });
});
