// The Trae and DeepSeek desktop observers' commands; their answers are the observer's status record.
import { invoke } from "../toolkit/ipc";

export interface TraeObserverStatus {
  supported: boolean;
  installed: boolean;
  active: boolean;
  shortcutInstalled: boolean;
  exePath: string | null;
}

export interface DeepSeekObserverStatus {
  supported: boolean;
  installed: boolean;
  needsUpdate: boolean;
  navigationShortcutInstalled: boolean;
  navigationActive: boolean;
  cliPath: string | null;
}

/** A path the user typed: trimmed, and null when nothing is left. */
function pathArgument(path?: string | null): string | null {
  const trimmed = (path ?? "").trim();
  return trimmed ? trimmed : null;
}

const trae = (cmd: string, args?: Record<string, unknown>) => invoke<TraeObserverStatus>(cmd, args);
const deepseek = (cmd: string, args?: Record<string, unknown>) => invoke<DeepSeekObserverStatus>(cmd, args);

export const traeObserverStatus = () => trae("trae_observer_status");
export const traeObserverStart = (exePath?: string | null) =>
  trae("trae_observer_start", { exePath: pathArgument(exePath) });
export const traeObserverUninstall = () => trae("trae_observer_uninstall");
export const traeObserverCreateShortcut = () => trae("trae_observer_create_shortcut");
export const traeObserverRemoveShortcut = () => trae("trae_observer_remove_shortcut");

export const deepseekObserverStatus = () => deepseek("deepseek_observer_status");
export const deepseekObserverInstall = (cliPath?: string | null) =>
  deepseek("deepseek_observer_install", { cliPath: pathArgument(cliPath) });
export const deepseekObserverUninstall = (cliPath?: string | null) =>
  deepseek("deepseek_observer_uninstall", { cliPath: pathArgument(cliPath) });
export const deepseekObserverCreateShortcut = () => deepseek("deepseek_observer_create_shortcut");
export const deepseekObserverLaunchMonitored = () => deepseek("deepseek_observer_launch_monitored");
export const deepseekObserverRemoveShortcut = () => deepseek("deepseek_observer_remove_shortcut");
