// A button showing the chosen behaviour that opens a searchable table of behaviours by category.
import { useEffect, useRef, useState } from "react";
import { TableSearchHeader } from "../TableSearchHeader";
import { ChevronDown } from "lucide-react";
import { useI18n } from "../../toolkit/i18n";
import {
  BEHAVIOR_CATEGORIES,
  BEHAVIOR_CATEGORY_I18N_KEYS,
  itemsOfBehaviorCategory,
  paletteLabel,
  type BehaviorCategory,
  type PaletteItem,
} from "./paletteItems";
import { useCloseOnOutsideClick } from "../useCloseOnOutsideClick";

export interface BehaviorPaletteProps {
  items: PaletteItem[];
  selectedId?: number;
  onSelect: (behaviorId: number) => void;
  onOpenChange?: (open: boolean) => void;
}

export function BehaviorPalette({ items, selectedId, onSelect, onOpenChange }: BehaviorPaletteProps) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState<BehaviorCategory>("common");
  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const report = useRef(onOpenChange);
  report.current = onOpenChange;
  const selected = items.find((i) => i.id === selectedId);

  const setOpenReported = (next: boolean) => {
    if (next === open) return;
    setOpen(next);
    if (!next) setQuery("");
    report.current?.(next);
    if (next) queueMicrotask(() => searchRef.current?.focus());
  };

  useCloseOnOutsideClick(rootRef, open, () => setOpenReported(false));
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => () => void (openRef.current && report.current?.(false)), []);

  const shown = itemsOfBehaviorCategory(items, category, query);

  return (
    // Escape from any control inside closes the open list first, before the dialog around it sees it.
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions
    <div
      ref={rootRef}
      data-testid="behavior-palette"
      className="flex flex-col gap-2"
      onKeyDown={(event) => {
        if (event.key === "Escape" && open) {
          event.stopPropagation();
          event.preventDefault();
          setOpenReported(false);
          buttonRef.current?.focus();
        }
      }}
    >
      <button
        ref={buttonRef}
        type="button"
        data-testid="behavior-button"
        aria-expanded={open}
        onClick={() => setOpenReported(!open)}
        className="flex h-9 w-full max-w-80 items-center justify-between gap-2 rounded-lg border border-base-300 bg-base-100 px-3 text-sm hover:bg-base-200"
      >
        <span className="truncate">{selected ? paletteLabel(selected) : t("selectBehavior")}</span>
        <ChevronDown
          aria-hidden="true"
          className={`size-4 shrink-0 transition-transform ${open ? "rotate-180" : ""}`}
        />
      </button>
      {open && (
        <section
          aria-label={t("behaviorTable")}
          data-testid="behavior-table"
          className="flex flex-col gap-2 rounded-xl border border-base-300 bg-base-100 p-3 shadow-sm"
        >
          <TableSearchHeader
            searchRef={searchRef}
            query={query}
            onQuery={setQuery}
            searchLabel={t("searchBehavior")}
            categories={BEHAVIOR_CATEGORIES}
            category={category}
            onCategory={(c) => {
              setCategory(c);
              setQuery("");
            }}
            categoriesLabel={t("behaviorCategories")}
            categoryLabel={(c) => t(BEHAVIOR_CATEGORY_I18N_KEYS[c])}
          />
          {shown.length === 0 ? (
            <p className="py-4 text-center text-sm text-base-content/60">{t("noMatchingBehavior")}</p>
          ) : (
            <div className="grid max-h-64 grid-cols-[repeat(auto-fill,minmax(8.5rem,1fr))] gap-1.5 overflow-y-auto pr-1">
              {shown.map((item) => {
                const label = paletteLabel(item);
                const isSelected = item.id === selectedId;
                return (
                  <button
                    key={item.id}
                    type="button"
                    data-testid="behavior-tile"
                    data-identifier={item.identifier}
                    title={[label, item.name, item.identifier].join(" · ")}
                    aria-pressed={isSelected}
                    onClick={() => {
                      onSelect(item.id);
                      setOpenReported(false);
                    }}
                    className={[
                      "flex min-h-12 flex-col items-start justify-center rounded-lg border px-2 py-1 text-left",
                      isSelected ? "border-primary bg-primary/10 text-primary" : "border-base-300 hover:bg-base-200",
                    ].join(" ")}
                  >
                    <span className="line-clamp-2 text-sm leading-tight">{label}</span>
                    <span className="max-w-full truncate text-[10px] text-base-content/55">
                      {item.identifier || item.name}
                    </span>
                  </button>
                );
              })}
            </div>
          )}
        </section>
      )}
    </div>
  );
}
