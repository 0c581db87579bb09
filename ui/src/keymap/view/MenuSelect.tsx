// A compact drop-down of labelled choices.
import { ChevronDown } from "lucide-react";
import { Button, Label, ListBox, ListBoxItem, Popover, Select, SelectValue } from "react-aria-components";

export interface MenuChoice {
  id: string;
  label: string;
  disabled?: boolean;
}

export interface MenuSelectProps {
  label: string;
  /** Shown beside the button; otherwise the label only names the control. */
  visibleLabel?: boolean;
  choices: MenuChoice[];
  selected: string;
  onSelect: (id: string) => void;
  testId?: string;
  wide?: boolean;
}

export function MenuSelect({ label, visibleLabel, choices, selected, onSelect, testId, wide }: MenuSelectProps) {
  return (
    <Select
      aria-label={visibleLabel ? undefined : label}
      selectedKey={selected}
      disabledKeys={choices.filter((c) => c.disabled).map((c) => c.id)}
      onSelectionChange={(key) => key !== null && onSelect(String(key))}
      className={`flex items-center gap-3 ${wide ? "w-full" : ""}`}
    >
      {visibleLabel && <Label className="w-28 shrink-0 text-sm font-medium">{label}</Label>}
      <Button
        data-testid={testId}
        className={`flex h-9 items-center justify-between gap-2 rounded-lg border border-base-300 bg-base-100 px-3 text-sm text-base-content outline-none hover:border-base-content/25 focus-visible:ring-2 focus-visible:ring-primary ${wide ? "min-w-0 flex-1" : ""}`}
      >
        <SelectValue className="truncate" />
        <ChevronDown size={15} aria-hidden className="shrink-0 text-base-content/55" />
      </Button>
      <Popover className="min-w-[var(--trigger-width)] rounded-lg border border-base-300 bg-base-100 p-1 text-base-content shadow-lg">
        <ListBox items={choices} className="max-h-72 overflow-auto outline-none">
          {(choice) => (
            <ListBoxItem
              id={choice.id}
              textValue={choice.label}
              className="cursor-default rounded-md px-2.5 py-1.5 text-sm outline-none data-[disabled]:hidden data-[focused]:bg-base-200 data-[selected]:font-semibold data-[selected]:text-primary"
            >
              {choice.label}
            </ListBoxItem>
          )}
        </ListBox>
      </Popover>
    </Select>
  );
}
