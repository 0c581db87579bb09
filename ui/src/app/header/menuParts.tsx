// The pieces both header menus are built of.
import { Check } from "lucide-react";
import type { ReactNode } from "react";
import { Header, MenuItem, Popover, Separator, type MenuItemProps } from "react-aria-components";

/**
 * `className` adds a menu's own style class (the options menu's rows draw their keyboard focus ring by it).
 * The popover places itself with an inline maximum height of all the room below its button; the menu's own
 * cap wins over it.
 */
export function MenuPopover({
  children,
  testId,
  className = "",
}: {
  children: ReactNode;
  testId: string;
  className?: string;
}) {
  return (
    <Popover
      data-testid={testId}
      placement="bottom start"
      offset={6}
      className={`min-w-[15rem] max-h-[min(32rem,calc(100vh-4rem))]! overflow-y-auto rounded-xl border border-base-300 bg-base-100 p-1.5 text-base-content shadow-xl outline-none [scrollbar-width:none] [&::-webkit-scrollbar]:hidden ${className}`}
    >
      {children}
    </Popover>
  );
}

export function MenuRow({
  icon,
  checked,
  mark,
  children,
  ...props
}: Omit<MenuItemProps, "children"> & { icon?: ReactNode; checked?: boolean; mark?: boolean; children: ReactNode }) {
  return (
    <MenuItem
      data-testid={`menu-${String(props.id)}`}
      {...props}
      className="flex cursor-default items-center gap-2.5 rounded-lg px-2.5 py-1.5 text-sm outline-none data-[disabled]:cursor-not-allowed data-[disabled]:text-base-content/45 data-[focused]:bg-base-200"
    >
      {icon !== undefined && (
        <span aria-hidden className="flex size-4 shrink-0 items-center justify-center text-base-content/60">
          {icon}
        </span>
      )}
      <span className="min-w-0 flex-1 truncate">{children}</span>
      {mark && <UpdateMark />}
      {checked !== undefined && (
        <Check aria-hidden size={15} className={`shrink-0 text-primary ${checked ? "" : "invisible"}`} />
      )}
    </MenuItem>
  );
}

/** The amber "!" beside an item that has an update waiting. */
export function UpdateMark() {
  return (
    <span
      data-testid="update-mark"
      className="flex size-4 shrink-0 items-center justify-center rounded-full bg-amber-500 text-[10px] font-bold leading-none text-white"
    >
      !
    </span>
  );
}

export function MenuGroupTitle({ children }: { children: ReactNode }) {
  return (
    <Header className="px-2.5 pb-1 pt-1.5 text-[11px] font-semibold uppercase tracking-wide text-base-content/45">
      {children}
    </Header>
  );
}

export function MenuSeparator() {
  return <Separator className="mx-1 my-1.5 h-px bg-base-300" />;
}
