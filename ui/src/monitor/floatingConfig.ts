// The capsule's preferences as the back end keeps them in its configuration file: the capsule reads them,
// the main window's monitor controls and options change them.

export type Edge = "left" | "right" | "top" | "bottom";

/** Where the capsule sits, in physical pixels: docked to a screen edge or free. */
export interface CapsulePlacement {
  edge: Edge | null;
  x: number;
  y: number;
}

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
