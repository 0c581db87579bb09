// The capsule and its task detail card.
export { FloatingWindow } from "./FloatingWindow";
export { FloatingDetailWindow } from "./FloatingDetailWindow";
export {
  floatingGetConfig,
  floatingIsOpen,
  floatingResetPosition,
  floatingSetConfig,
  floatingToggle,
  isFloatingSupported,
} from "./floatingCommands";
export { DEFAULT_FLOATING_CONFIG, type FloatingConfig } from "./floatingConfig";
