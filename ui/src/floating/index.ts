// The capsule and its task detail card.
export { FloatingWindow } from "./FloatingWindow";
export { FloatingDetailWindow } from "./FloatingDetailWindow";
