// Macros: the step model and its keypad form, the templates, the macro list hook and the manager.
export * from "./macroSteps";
export * from "./templates";
export { useMacros, type MacroError, type Macros } from "./useMacros";
export { MacroManagerModal, macroFallbackName, type MacroManagerModalProps } from "./MacroManagerModal";
export { MacroEditor, type MacroEditorProps } from "./MacroEditor";
export { StepRow, typedNumber, type StepRowProps } from "./StepRow";
