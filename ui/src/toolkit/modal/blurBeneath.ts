// What lies under an open dialog is blurred as its backdrop dims it: the page, and each dialog opened
// before it. The blur is an SVG filter on what it covers, painted once when that changes; a backdrop-filter
// would be filtered again on every frame of a waiting dialog's spinner, which costs several cores under
// software rendering.

import { MOTION } from "../motion";

const BLUR_PX = 2;
const SVG = "http://www.w3.org/2000/svg";
const FILTERS_ID = "lv-filters";

interface Cover {
  element: HTMLElement;
  filter: SVGFilterElement;
  frame: number;
  timer: ReturnType<typeof setTimeout> | undefined;
}

/** Open dialogs in the order they opened. */
const open: HTMLDialogElement[] = [];
const covers = new Map<HTMLElement, Cover>();
let nextId = 1;

function filters(): SVGSVGElement {
  const found = document.getElementById(FILTERS_ID);
  if (found instanceof SVGSVGElement) return found;
  const svg = document.createElementNS(SVG, "svg");
  svg.id = FILTERS_ID;
  svg.setAttribute("aria-hidden", "true");
  document.body.appendChild(svg);
  return svg;
}

/** The dim of a dialog's backdrop now, 0 to 1: 1 once its fade-in has had its time, or where it cannot be read. */
function dimOf(dialog: HTMLDialogElement, since: number): number {
  if (performance.now() - since >= MOTION.slow) return 1;
  const opacity = parseFloat(getComputedStyle(dialog, "::backdrop").opacity);
  return Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 1;
}

/**
 * A blur in sRGB, as a CSS blur takes it: the default linear RGB converts every pixel there and back at each
 * repaint. The region stays the default one around the element: one fitted to its box repaints more while
 * the page under a dialog changes.
 */
function blurFilter(): [SVGFilterElement, SVGFEGaussianBlurElement] {
  const filter = document.createElementNS(SVG, "filter");
  filter.id = `lv-blur-${nextId++}`;
  filter.setAttribute("color-interpolation-filters", "sRGB");
  const blur = document.createElementNS(SVG, "feGaussianBlur");
  filter.appendChild(blur);
  filters().appendChild(filter);
  return [filter, blur];
}

/**
 * Blurs `element` in step with the dim of `dialog`'s backdrop as it fades in, frame by frame, and in full
 * once the fade has had its time (frames can be held back while the page starts).
 */
function cover(element: HTMLElement, dialog: HTMLDialogElement): void {
  const [filter, blur] = blurFilter();
  const entry: Cover = { element, filter, frame: 0, timer: undefined };
  const since = performance.now();
  const show = (dim: number) => {
    blur.setAttribute("stdDeviation", String(BLUR_PX * dim));
    // A blur of nothing is left off rather than painted.
    if (dim > 0) element.style.filter = `url(#${filter.id})`;
  };
  const follow = () => {
    const dim = dimOf(dialog, since);
    show(dim);
    entry.frame = dim < 1 && dialog.open ? requestAnimationFrame(follow) : 0;
  };
  follow();
  if (entry.frame)
    entry.timer = setTimeout(() => {
      cancelAnimationFrame(entry.frame);
      show(1);
    }, MOTION.slow);
  covers.set(element, entry);
}

function uncover(entry: Cover): void {
  cancelAnimationFrame(entry.frame);
  clearTimeout(entry.timer);
  entry.element.style.removeProperty("filter");
  entry.filter.remove();
  covers.delete(entry.element);
}

/** Each open dialog covers what lies right under it: the dialog opened before it, or the page. */
function update(): void {
  const page = document.getElementById("root");
  const under = new Map<HTMLElement, HTMLDialogElement>();
  open.forEach((dialog, i) => {
    const below = i === 0 ? page : open[i - 1];
    if (below) under.set(below, dialog);
  });
  for (const entry of [...covers.values()]) if (!under.has(entry.element)) uncover(entry);
  for (const [element, dialog] of under) if (!covers.has(element)) cover(element, dialog);
}

/** A dialog was just shown as a modal: what lies under it blurs as its backdrop fades in. */
export function blurBeneath(dialog: HTMLDialogElement): void {
  if (!open.includes(dialog)) open.push(dialog);
  dialog.addEventListener("close", () => unblurBeneath(dialog), { once: true });
  update();
}

/** A dialog closed or went away: the blur it put on what lay under it goes with its backdrop. */
export function unblurBeneath(dialog: HTMLDialogElement): void {
  const at = open.indexOf(dialog);
  if (at < 0) return;
  open.splice(at, 1);
  update();
}
