// Which installer this computer wants, from the browser's user-agent text.

export type ClientPlatform = "windows" | "macos" | "linux" | "unknown";

export function detectPlatform(userAgent: string = navigator.userAgent): ClientPlatform {
  const ua = userAgent.toLowerCase();
  if (ua.includes("win")) return "windows";
  if (ua.includes("mac")) return "macos";
  if (ua.includes("linux")) return "linux";
  return "unknown";
}
