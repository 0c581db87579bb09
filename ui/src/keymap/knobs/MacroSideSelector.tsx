// One side of a macro pair: the user macro run on a step in that direction.
import { MenuSelect } from "../view/MenuSelect";

export interface MacroSideSelectorProps {
  label: string;
  value: number;
  maxMacros: number;
  onChange: (macroId: number) => void;
}

/** Chooses by macro number until the macro selector is plugged in. */
export function MacroSideSelector({ label, value, maxMacros, onChange }: MacroSideSelectorProps) {
  const choices = Array.from({ length: Math.max(maxMacros, value + 1) }, (_, id) => ({
    id: String(id),
    label: `M${id + 1}`,
  }));
  return (
    <MenuSelect
      label={label}
      visibleLabel
      wide
      choices={choices}
      selected={String(value)}
      onSelect={(id) => onChange(Number(id))}
    />
  );
}
