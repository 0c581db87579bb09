import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { blurBeneath, unblurBeneath } from "./blurBeneath";
import { closeAnimated } from "./useModalRef";
import { installDialogStandIn } from "../testSupport/dialog";

beforeAll(installDialogStandIn);

afterEach(() => {
  for (const dialog of document.querySelectorAll("dialog")) dialog.close();
  document.body.innerHTML = "";
});

function page(): { root: HTMLElement; dialog: () => HTMLDialogElement } {
  const root = document.createElement("div");
  root.id = "root";
  document.body.appendChild(root);
  const dialog = () => {
    const d = document.createElement("dialog");
    document.body.appendChild(d);
    return d;
  };
  return { root, dialog };
}

function show(dialog: HTMLDialogElement): void {
  dialog.showModal();
  blurBeneath(dialog);
}

/** The blur, in pixels, of the filter an element carries; null without one. */
function blurOf(element: HTMLElement): number | null {
  const id = /^url\("?#([\w-]+)"?\)$/.exec(element.style.filter)?.[1];
  if (!id) return null;
  return Number(document.getElementById(id)?.querySelector("feGaussianBlur")?.getAttribute("stdDeviation"));
}

describe("blurBeneath", () => {
  it("lets the blur go as a dialog starts to leave, while it stays open and marked leaving until its exit ends", async () => {
    const { root, dialog } = page();
    const lower = dialog();
    const upper = dialog();
    show(lower);
    show(upper);
    const closing = closeAnimated(upper);
    expect([blurOf(root), blurOf(lower)]).toEqual([2, null]);
    expect([upper.open, upper.dataset.lvClosing]).toEqual([true, "true"]);
    await closing;
    expect([upper.open, upper.dataset.lvClosing]).toEqual([false, undefined]);
    await closeAnimated(lower);
    expect(blurOf(root)).toBeNull();
    expect(document.querySelectorAll("filter")).toHaveLength(0);
  });

  it("blurs what lies right under each open dialog, a lower dialog included, and takes it away with the dialog", () => {
    const { root, dialog } = page();
    const lower = dialog();
    const upper = dialog();
    show(lower);
    expect([blurOf(root), blurOf(lower)]).toEqual([2, null]);
    show(upper);
    expect([blurOf(root), blurOf(lower), blurOf(upper)]).toEqual([2, 2, null]);
    upper.close();
    expect([blurOf(root), blurOf(lower), blurOf(upper)]).toEqual([2, null, null]);
    lower.close();
    expect([blurOf(root), blurOf(lower)]).toEqual([null, null]);
    expect(document.querySelectorAll("filter")).toHaveLength(0);
  });

  it("moves the page's blur to the dialog left open when the lower one closes first, and ends with one that goes away open", () => {
    const { root, dialog } = page();
    const lower = dialog();
    const upper = dialog();
    show(lower);
    show(upper);
    lower.close();
    expect([blurOf(root), blurOf(lower), blurOf(upper)]).toEqual([2, null, null]);
    // Unmounted while open: no close event comes.
    unblurBeneath(upper);
    upper.remove();
    expect(blurOf(root)).toBeNull();
    expect(document.querySelectorAll("filter")).toHaveLength(0);
  });

  it("leaves a page without a root alone and blurs only the dialogs under others", () => {
    document.body.innerHTML = "";
    const lower = document.body.appendChild(document.createElement("dialog"));
    const upper = document.body.appendChild(document.createElement("dialog"));
    show(lower);
    expect(document.querySelectorAll("filter")).toHaveLength(0);
    show(upper);
    expect(blurOf(lower)).toBe(2);
  });
});
