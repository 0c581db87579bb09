import type { RefObject } from "react";

export interface TableSearchHeaderProps<C extends string> {
  searchRef: RefObject<HTMLInputElement | null>;
  query: string;
  onQuery: (query: string) => void;
  searchLabel: string;
  categories: readonly C[];
  category: C;
  // Choosing a category also clears the search, so the chips always show what the table lists.
  onCategory: (category: C) => void;
  categoriesLabel: string;
  categoryLabel: (category: C) => string;
}

/** The search field and category chips above the key and behaviour tables. */
export function TableSearchHeader<C extends string>({
  searchRef,
  query,
  onQuery,
  searchLabel,
  categories,
  category,
  onCategory,
  categoriesLabel,
  categoryLabel,
}: TableSearchHeaderProps<C>) {
  return (
    <>
      <input
        ref={searchRef}
        type="search"
        value={query}
        placeholder={searchLabel}
        aria-label={searchLabel}
        onChange={(event) => onQuery(event.target.value)}
        className="h-9 w-full rounded-lg border border-base-300 bg-base-100 px-3 text-sm outline-none focus:border-primary"
      />
      <div role="group" aria-label={categoriesLabel} className="flex flex-wrap gap-1">
        {categories.map((c) => {
          const chosen = !query.trim() && c === category;
          return (
            <button
              key={c}
              type="button"
              aria-pressed={chosen}
              onClick={() => onCategory(c)}
              className={[
                "rounded-full px-2.5 py-1 text-xs",
                chosen ? "bg-primary text-primary-content" : "bg-base-200 hover:bg-base-300",
              ].join(" ")}
            >
              {categoryLabel(c)}
            </button>
          );
        })}
      </div>
    </>
  );
}
