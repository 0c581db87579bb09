// One side of a key pair: the key sent on a step in that direction.
import { useI18n } from "../../toolkit/i18n";
import { DEFAULT_KEY_VALUE } from "./knobActions";

export interface KeySideEditorProps {
  label: string;
  value: number | undefined;
  onValueChange: (value: number) => void;
  onOpenChange?: (open: boolean) => void;
  testId?: string;
}

const usageText = (value: number) => {
  const page = (value >>> 16) & 0xff;
  const usage = value & 0xffff;
  return `${page === 0x0c ? "Consumer" : "Key"} 0x${usage.toString(16).toUpperCase().padStart(2, "0")}`;
};

/** Shows the side's key until the key value editor is plugged in. */
export function KeySideEditor({ label, value, testId }: KeySideEditorProps) {
  useI18n();
  const shown = value || DEFAULT_KEY_VALUE;
  return (
    <div data-testid={testId} className="flex items-center gap-3">
      <span className="w-28 shrink-0 text-sm text-base-content/75">{label}</span>
      <span className="flex h-9 min-w-0 flex-1 items-center rounded-lg border border-base-300 bg-base-200/60 px-3 font-mono text-xs">
        {usageText(shown)}
      </span>
    </div>
  );
}
