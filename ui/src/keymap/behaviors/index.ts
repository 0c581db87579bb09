// Behaviour names across the program, the palette, parameter editors and the binding picker.
export * from "./behaviorNames";
export * from "./behaviorZh";
export * from "./paletteItems";
export * from "./validation";
export { BehaviorPalette, type BehaviorPaletteProps } from "./BehaviorPalette";
export { BehaviorBindingPicker, type BehaviorBindingPickerProps } from "./BehaviorBindingPicker";
export {
  BehaviorParametersPicker,
  ParameterValuePicker,
  type BehaviorParametersPickerProps,
  type ParameterValuePickerProps,
} from "./ParameterValuePicker";
export { MacroSelector, type MacroChoice, type MacroSelectorProps } from "./MacroSelector";
