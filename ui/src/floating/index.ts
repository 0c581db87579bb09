// The capsule and its task detail card.
export { FloatingWindow } from "./FloatingWindow";
export { FloatingDetailWindow } from "./FloatingDetailWindow";
export {
  CAPSULE_COMMANDS,
  floatingGetConfig,
  floatingIsOpen,
  floatingResetPosition,
  floatingSetConfig,
  floatingToggle,
  isFloatingSupported,
} from "./floatingCommands";
