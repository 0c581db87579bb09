// Edits up to four key values as slots; a table of the catalogue (search, categories, tiles) picks
// the value of the open slot or of a new pending one.
import { useEffect, useMemo, useRef, useState } from "react";
import { TableSearchHeader } from "../TableSearchHeader";
import { Plus, X } from "lucide-react";
import { useI18n } from "../../toolkit/i18n";
import {
  CATEGORY_I18N_KEYS,
  KEY_SEARCH_LIMIT,
  KEY_VALUE_CATEGORIES,
  keyValueCatalog,
  labelForValue,
  tileLabel,
  visibleKeyValueOptions,
  type KeyValueCategory,
  type KeyValueOption,
} from "./catalog";
import { MAX_KEY_VALUES, keyValueId, sameKeyValue, type KeyValue } from "./keyValue";
import { useCloseOnOutsideClick } from "../useCloseOnOutsideClick";

export interface KeyValueEditorProps {
  values: KeyValue[];
  includeAppleFn?: boolean;
  requiresChordFirmware?: boolean;
  /** Returns true when the new values were taken. */
  onValuesChange: (values: KeyValue[]) => boolean;
  isValueAllowed?: (option: KeyValueOption) => boolean;
  isCombinationAllowed?: (values: KeyValue[]) => boolean;
  onOpenChange?: (open: boolean) => void;
}

const asValue = (option: KeyValueOption): KeyValue => ({ kind: option.kind, id: option.id });

export function KeyValueEditor(props: KeyValueEditorProps) {
  const {
    values,
    includeAppleFn = false,
    requiresChordFirmware,
    onValuesChange,
    isValueAllowed,
    isCombinationAllowed,
  } = props;
  const { t, lang } = useI18n();
  const chinese = lang === "zh";
  const catalog = keyValueCatalog(includeAppleFn);
  const options = useMemo(() => (isValueAllowed ? catalog.filter(isValueAllowed) : catalog), [catalog, isValueAllowed]);
  const [open, setOpen] = useState(false);
  const [slot, setSlot] = useState(Math.max(0, values.length - 1));
  const [pending, setPending] = useState(false);
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState<KeyValueCategory>("common");
  const rootRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const slotRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const onOpenChange = useRef(props.onOpenChange);
  onOpenChange.current = props.onOpenChange;

  const allowed = (candidate: KeyValue[]) =>
    candidate.length <= MAX_KEY_VALUES && (isCombinationAllowed ? isCombinationAllowed(candidate) : true);
  const editing = pending ? values.length : Math.min(slot, values.length - 1);
  const withOption = (option: KeyValueOption) => {
    const next = [...values];
    next[editing] = asValue(option);
    return next;
  };
  const usedElsewhere = (option: KeyValueOption) => values.some((v, i) => i !== editing && sameKeyValue(v, option));
  const canAdd =
    !pending &&
    values.length < MAX_KEY_VALUES &&
    options.some((o) => !values.some((v) => sameKeyValue(v, o)) && allowed([...values, asValue(o)]));

  const openTable = () => {
    if (!open) {
      setOpen(true);
      onOpenChange.current?.(true);
    }
    queueMicrotask(() => searchRef.current?.focus());
  };
  const closeTable = (returnFocus: boolean) => {
    if (!open) return;
    const focusSlot = editing;
    setOpen(false);
    setQuery("");
    setPending(false);
    setSlot(Math.max(0, values.length - 1));
    onOpenChange.current?.(false);
    if (returnFocus) queueMicrotask(() => slotRefs.current[Math.min(focusSlot, values.length - 1)]?.focus());
  };

  useCloseOnOutsideClick(rootRef, open, () => closeTable(false));
  const openRef = useRef(open);
  openRef.current = open;
  useEffect(() => () => void (openRef.current && onOpenChange.current?.(false)), []);

  // A tile just pressed may be disabled by its own choice (a modifier now used by another slot), which
  // drops the focus out of the editor: the search field takes it, so Escape still closes the table.
  const keepFocus = useRef(false);
  useEffect(() => {
    if (!keepFocus.current) return;
    keepFocus.current = false;
    const active = document.activeElement;
    const lost = !rootRef.current?.contains(active) || (active instanceof HTMLButtonElement && active.disabled);
    if (lost) searchRef.current?.focus();
  });
  const choose = (option: KeyValueOption) => {
    const next = withOption(option);
    if (!onValuesChange(next)) return;
    keepFocus.current = true;
    setPending(false);
    setSlot(editing);
  };
  const remove = (index: number) => {
    const next = values.filter((_, i) => i !== index);
    if (onValuesChange(next) && slot >= next.length) setSlot(Math.max(0, next.length - 1));
  };
  const visible = open ? visibleKeyValueOptions(options, query, category) : [];
  const current = !pending ? values[editing] : undefined;
  const label = (value: KeyValue) => labelForValue(value, catalog, chinese);

  const slotClass = (active: boolean) =>
    [
      "inline-flex h-9 min-w-12 items-center rounded-lg border px-3 text-sm font-medium",
      active && open ? "border-primary bg-primary/10 text-primary" : "border-base-300 bg-base-100 hover:bg-base-200",
    ].join(" ");

  return (
    // Escape from any control inside closes the open list first, before the dialog around it sees it.
    // eslint-disable-next-line jsx-a11y/no-static-element-interactions
    <div
      ref={rootRef}
      data-testid="key-value-editor"
      className="flex flex-col gap-2"
      onKeyDown={(event) => {
        if (event.key === "Escape" && open) {
          event.stopPropagation();
          event.preventDefault();
          closeTable(true);
        }
      }}
    >
      <div className="flex flex-wrap items-center gap-1.5">
        {values.map((value, index) => (
          <span key={`${keyValueId(value)}-${index}`} className="inline-flex items-center gap-1.5">
            {index > 0 && (
              <span aria-hidden="true" className="text-base-content/50">
                +
              </span>
            )}
            <span className="inline-flex items-center">
              <button
                type="button"
                ref={(el) => void (slotRefs.current[index] = el)}
                data-testid="key-value-slot"
                aria-label={`${t("keyValueSlot")} ${index + 1}: ${label(value)}`}
                aria-expanded={open && !pending && editing === index}
                className={slotClass(!pending && editing === index)}
                onClick={() => {
                  setPending(false);
                  setSlot(index);
                  openTable();
                }}
              >
                {label(value)}
              </button>
              {values.length > 1 && (
                <button
                  type="button"
                  aria-label={`${t("removeKeyValue")} ${index + 1}`}
                  className="-ml-1 flex size-6 items-center justify-center rounded-full text-base-content/60 hover:bg-base-200 hover:text-error"
                  onClick={() => remove(index)}
                >
                  <X aria-hidden="true" className="size-3.5" />
                </button>
              )}
            </span>
          </span>
        ))}
        {pending && (
          <span className="inline-flex items-center gap-1.5">
            <span aria-hidden="true" className="text-base-content/50">
              +
            </span>
            <span className="inline-flex h-9 items-center rounded-lg border border-dashed border-primary px-3 text-sm text-primary">
              {t("chooseKeyValue")}
              <button
                type="button"
                aria-label={`${t("removeKeyValue")} ${values.length + 1}`}
                className="ml-1 flex size-5 items-center justify-center rounded-full hover:bg-base-200"
                onClick={() => setPending(false)}
              >
                <X aria-hidden="true" className="size-3.5" />
              </button>
            </span>
          </span>
        )}
        {canAdd && (
          <button
            type="button"
            data-testid="add-key-value"
            aria-label={t("addKeyValue")}
            title={t("addKeyValue")}
            className="flex size-9 items-center justify-center rounded-lg border border-dashed border-base-300 text-base-content/70 hover:border-primary hover:text-primary"
            onClick={() => {
              setPending(true);
              openTable();
            }}
          >
            <Plus aria-hidden="true" className="size-4" />
          </button>
        )}
      </div>
      {requiresChordFirmware && (
        <p role="status" className="text-xs text-warning">
          {t("keyChordFirmwareRequired")}
        </p>
      )}
      {open && (
        <section
          aria-label={t("keyTable")}
          data-testid="key-table"
          className="flex flex-col gap-2 rounded-xl border border-base-300 bg-base-100 p-3 shadow-sm"
        >
          <TableSearchHeader
            searchRef={searchRef}
            query={query}
            onQuery={setQuery}
            searchLabel={t("searchKeyTable")}
            categories={KEY_VALUE_CATEGORIES}
            category={category}
            onCategory={(c) => {
              setCategory(c);
              setQuery("");
            }}
            categoriesLabel={t("keyCategories")}
            categoryLabel={(c) => t(CATEGORY_I18N_KEYS[c])}
          />
          {visible.length === 0 ? (
            <p className="py-4 text-center text-sm text-base-content/60">{t("noMatchingKeyValue")}</p>
          ) : (
            <div className="grid max-h-64 grid-cols-[repeat(auto-fill,minmax(6.5rem,1fr))] gap-1.5 overflow-y-auto pr-1">
              {visible.map((option) => {
                const tile = tileLabel(option, chinese);
                const selected = current !== undefined && sameKeyValue(current, option);
                const disabled = usedElsewhere(option) || !allowed(withOption(option));
                const name = (chinese && option.zh) || option.name;
                return (
                  <button
                    key={option.optionId}
                    type="button"
                    data-testid="key-tile"
                    data-option={option.optionId}
                    title={option.code ? `${name} · ${option.code}` : name}
                    aria-pressed={selected}
                    disabled={disabled}
                    onClick={() => choose(option)}
                    className={[
                      "flex min-h-12 flex-col items-center justify-center rounded-lg border px-1 py-1 text-center",
                      selected ? "border-primary bg-primary/10 text-primary" : "border-base-300 hover:bg-base-200",
                      "disabled:cursor-not-allowed disabled:opacity-40",
                    ].join(" ")}
                  >
                    <span
                      className={`line-clamp-2 leading-tight break-words ${tile.length > 8 ? "text-xs" : "text-sm"}`}
                    >
                      {tile}
                    </span>
                    {option.code && option.code !== tile && (
                      <span className="mt-0.5 max-w-full truncate text-[10px] leading-none text-base-content/55">
                        {option.code}
                      </span>
                    )}
                  </button>
                );
              })}
            </div>
          )}
          {visible.length === KEY_SEARCH_LIMIT && (
            <p className="text-xs text-base-content/60">{t("keySearchRefineHint")}</p>
          )}
        </section>
      )}
    </div>
  );
}
