// The floating commands of the back end, one wrapper each, used by the capsule, its task card and the
// monitor controls of the main window.
import { invoke, isInApp } from "../toolkit/ipc";
import type { CapsuleCommands, FloatingConfig } from "../monitor";
import type { CapsulePlacement, FloatingMonitor, FloatingRect, Point } from "./geometry";

/** What the back end reports for the capsule page to lay itself out. */
export interface FloatingEnvironment {
  cursor: Point;
  monitors: FloatingMonitor[];
  placement: CapsulePlacement | null;
  window: FloatingRect;
  scale: number;
}

/** One card request: the detail window's frame and what its page draws (see detailView.ts). */
export interface FloatingDetailRequest<View = unknown> {
  revision: number;
  frame: FloatingRect;
  view: View;
}

export const DETAIL_ACTIONS = [
  "ready",
  "ready-focus",
  "enter",
  "leave",
  "focus",
  "blur",
  "dismiss",
  "left",
  "right",
  "top",
  "bottom",
  "open-client",
  "close",
] as const;
export type DetailAction = (typeof DETAIL_ACTIONS)[number];

/** True inside the desktop shell, where the commands exist. */
export const isFloatingSupported = () => isInApp();

export const floatingTransparencySupported = () => invoke<boolean>("floating_transparency_supported");
export const floatingIsOpen = () => invoke<boolean>("floating_is_open");
export const floatingToggle = (open: boolean, config: FloatingConfig) =>
  invoke<boolean>("floating_toggle", { open, config });
export const floatingGetConfig = () => invoke<FloatingConfig>("floating_get_config");
export const floatingSetConfig = (config: FloatingConfig) => invoke<FloatingConfig>("floating_set_config", { config });
export const mainWindowShow = async (): Promise<void> => {
  await invoke("main_window_show");
};
export const floatingResetPosition = async (): Promise<void> => {
  await invoke("floating_reset_position");
};
export const floatingGetEnvironment = () => invoke<FloatingEnvironment>("floating_get_environment");
export const floatingApplyFrame = (frame: FloatingRect) => invoke<null>("floating_apply_frame", { frame });
export const floatingSavePlacement = (placement: CapsulePlacement) =>
  invoke<null>("floating_save_placement", { placement });
export const updateDetail = (detail: FloatingDetailRequest | null) =>
  invoke<null>("floating_update_detail", { detail });
export const getDetail = <View = unknown>() => invoke<FloatingDetailRequest<View> | null>("floating_get_detail");
export const detailAction = (action: DetailAction, revision?: number) =>
  invoke<null>("floating_detail_action", revision === undefined ? { action } : { action, revision });

/** What the main window's monitor controls use of the capsule. */
export const CAPSULE_COMMANDS: CapsuleCommands = {
  isOpen: floatingIsOpen,
  toggle: floatingToggle,
  getConfig: floatingGetConfig,
  setConfig: floatingSetConfig,
  resetPosition: floatingResetPosition,
};
