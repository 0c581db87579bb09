export type WindowRole = "main" | "floating" | "floating-detail";

/** The page's role from its `window` query; anything unknown is the main window. */
export function roleFromQuery(search: string): WindowRole {
  const value = new URLSearchParams(search).get("window");
  return value === "floating" || value === "floating-detail" ? value : "main";
}

export function isFloatingRole(role: WindowRole): boolean {
  return role !== "main";
}
