// What the download page offers to which visitor: its platforms, the installer kinds and how a URL is matched.

export type DownloadPlatform = "windows" | "mac" | "ios" | "android" | "unknown";
export type PlatformIcon = "windows" | "apple" | "android";
export type DownloadKind = "windows_exe" | "windows_msi" | "macos";

export const PLATFORM_INFO: Record<DownloadPlatform, { name: string; icon: PlatformIcon }> = {
  windows: { name: "Windows", icon: "windows" },
  mac: { name: "macOS", icon: "apple" },
  ios: { name: "iOS", icon: "apple" },
  android: { name: "Android", icon: "android" },
  unknown: { name: "Unknown", icon: "android" },
};

export const DOWNLOAD_KINDS: Record<DownloadKind, { name: string; pattern: string }> = {
  windows_exe: { name: "Windows (exe)", pattern: ".exe" },
  windows_msi: { name: "Windows (msi)", pattern: ".msi" },
  macos: { name: "macOS", pattern: ".dmg" },
};

export const PLATFORM_DOWNLOADS: Record<DownloadPlatform, readonly DownloadKind[]> = {
  windows: ["windows_exe", "windows_msi"],
  mac: ["macos"],
  ios: [],
  android: [],
  unknown: [],
};

export const PLATFORM_ORDER = Object.keys(PLATFORM_DOWNLOADS) as DownloadPlatform[];

export function detectDownloadPlatform(userAgent: string = navigator.userAgent): DownloadPlatform {
  const ua = userAgent.toLowerCase();
  if (/iphone|ipad|ipod/.test(ua)) return "ios";
  if (ua.includes("android")) return "android";
  if (ua.includes("win")) return "windows";
  if (ua.includes("mac")) return "mac";
  return "unknown";
}

/** The first URL in which `pattern` occurs anywhere (a query string after the extension still matches). */
export function findDownloadUrl(urls: readonly string[], pattern: string): string | undefined {
  return urls.find((url) => url.includes(pattern));
}
