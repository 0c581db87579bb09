// jsdom has no CSS.escape, which the menus' pop-overs call while opening.
export function installCssEscape(): void {
  const css = (globalThis.CSS ?? {}) as typeof CSS;
  if (typeof css.escape === "function") return;
  css.escape = (value: string) => value.replace(/[^\w-]/g, (char) => `\\${char}`);
  globalThis.CSS = css;
}
