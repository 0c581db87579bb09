// The capsule's preferences as the back end keeps them in its configuration file.
import type { CapsulePlacement } from "./geometry";

export interface FloatingConfig {
  alwaysOnTop: boolean;
  clickThrough: boolean;
  showTokens: boolean;
  showStates: boolean;
  collapsed: boolean;
  x: number | null;
  y: number | null;
  placement?: CapsulePlacement | null;
}

export const DEFAULT_FLOATING_CONFIG: FloatingConfig = {
  alwaysOnTop: true,
  clickThrough: false,
  showTokens: true,
  showStates: true,
  collapsed: false,
  x: null,
  y: null,
};
