// The platform a layer is meant for, drawn from a 16 x 16 bitmap.
import { useI18n } from "../../toolkit/i18n";

export type Platform = "mobile" | "desktop";

const PHONE = [
  "...##########...",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##........##..",
  "..##..####..##..",
  "..##........##..",
  "..############..",
  "...##########...",
];

const COMPUTER = [
  "................",
  "................",
  "################",
  "#..............#",
  "#..............#",
  "#..............#",
  "#..............#",
  "#..............#",
  "#..............#",
  "#............#.#",
  "#..............#",
  "################",
  ".##############.",
  ".......##.......",
  ".......##.......",
  "..############..",
];

export const MAPS: Record<Platform, readonly string[]> = { mobile: PHONE, desktop: COMPUTER };

/** One path of unit squares for the filled cells, so the bitmap scales crisply. */
function bitmapPath(rows: readonly string[]): string {
  return rows.flatMap((row, y) => [...row].flatMap((cell, x) => (cell === "#" ? [`M${x} ${y}h1v1h-1z`] : []))).join("");
}

const PATHS: Record<Platform, string> = { mobile: bitmapPath(PHONE), desktop: bitmapPath(COMPUTER) };

export interface PlatformIconProps {
  platform: Platform;
  size?: number;
  lit?: boolean;
  title?: string;
}

export function PlatformIcon({ platform, size = 14, lit = true, title }: PlatformIconProps) {
  useI18n();
  return (
    <svg
      data-testid={`platform-icon-${platform}`}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      shapeRendering="crispEdges"
      role={title ? "img" : undefined}
      aria-label={title}
      aria-hidden={title ? undefined : true}
      style={{ opacity: lit ? 1 : 0.35 }}
      className="shrink-0"
    >
      {title && <title>{title}</title>}
      <path d={PATHS[platform]} fill="currentColor" />
    </svg>
  );
}
