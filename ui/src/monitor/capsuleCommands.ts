// The capsule's commands as the monitor controls use them: the capsule builds on the monitor's live data,
// so the app hands its commands in.
import type { FloatingConfig } from "./floatingConfig";

export interface CapsuleCommands {
  isOpen: () => Promise<boolean>;
  toggle: (open: boolean, config: FloatingConfig) => Promise<boolean>;
  getConfig: () => Promise<FloatingConfig>;
  setConfig: (config: FloatingConfig) => Promise<FloatingConfig>;
  resetPosition: () => Promise<void>;
}
