// The capsule window's commands used from the main window.
import { invoke, isInApp } from "../toolkit/ipc";
import type { FloatingConfig } from "./floatingConfig";

export const isFloatingSupported = () => isInApp();

export const floatingIsOpen = () => invoke<boolean>("floating_is_open");
export const floatingToggle = (open: boolean, config: FloatingConfig) =>
  invoke<boolean>("floating_toggle", { open, config });
export const floatingSetConfig = (config: FloatingConfig) => invoke<FloatingConfig>("floating_set_config", { config });
export const floatingResetPosition = () => invoke<FloatingConfig>("floating_reset_position");
export const floatingGetConfig = () => invoke<FloatingConfig>("floating_get_config");
