// Behaviour names across the program, the palette, parameter editors and the binding picker.
export * from "./behavior-names";
export * from "./behavior-zh";
export * from "./palette-items";
export * from "./validation";
export { BehaviorPalette, type BehaviorPaletteProps } from "./BehaviorPalette";
export { BehaviorBindingPicker, type BehaviorBindingPickerProps } from "./BehaviorBindingPicker";
export {
  BehaviorParametersPicker,
  ParameterValuePicker,
  type BehaviorParametersPickerProps,
  type ParameterValuePickerProps,
} from "./ParameterValuePicker";
export { MacroSelector, macroDisplayName, type MacroChoice, type MacroSelectorProps } from "./MacroSelector";
