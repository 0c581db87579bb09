// One side of a macro pair: the user macro run on a step in that direction.
import { MacroSelector, type MacroChoice } from "../behaviors";

export interface MacroSideSelectorProps {
  label: string;
  value: number;
  macros: MacroChoice[];
  maxMacros: number;
  onChange: (macroId: number) => void;
  onOpenManager?: () => void;
  testId?: string;
}

export function MacroSideSelector({ label, testId, ...selector }: MacroSideSelectorProps) {
  return (
    <div data-testid={testId} className="flex flex-col gap-1.5 sm:flex-row sm:items-center sm:gap-3">
      <span className="w-28 shrink-0 text-sm text-base-content/75">{label}</span>
      <div className="min-w-0 flex-1">
        <MacroSelector {...selector} />
      </div>
    </div>
  );
}
