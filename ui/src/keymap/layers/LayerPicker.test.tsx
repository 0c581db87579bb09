import { act, cleanup, fireEvent, render, screen, type RenderResult } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { keymap_Layer } from "../../device";
import { LanguageProvider } from "../../toolkit/i18n";
import { LayerPicker, type LayerPickerProps } from "./LayerPicker";

const layer = (id: number, name: string): keymap_Layer => ({
  id,
  name,
  bindings: [],
  keyNames: [],
  sensorBindings: [],
  deviceIcon: 3,
});
const LAYERS = [layer(0, "Base"), layer(1, "Codex"), layer(5, "")];

function pickerProps(over: Partial<LayerPickerProps> = {}): LayerPickerProps {
  return {
    layers: LAYERS,
    selectedLayerIndex: 1,
    availableLayers: 2,
    canAdd: true,
    canRemove: true,
    maxLayerNameLength: 20,
    layerIconSets: [[], ["desktop"], []],
    onLayerClicked: vi.fn(),
    onLayerMoved: vi.fn(),
    onAddClicked: vi.fn(),
    onRemoveClicked: vi.fn(),
    onLayerNameChanged: vi.fn(),
    onLayerIconsChanged: vi.fn(),
    onShareClicked: vi.fn(),
    ...over,
  };
}

const inLanguage = (props: LayerPickerProps) => (
  <LanguageProvider>
    <LayerPicker {...props} />
  </LanguageProvider>
);

function renderPicker(over: Partial<LayerPickerProps> = {}) {
  const props = pickerProps(over);
  localStorage.setItem("vantrel-studio-language", "en");
  render(inLanguage(props));
  return props;
}

afterEach(cleanup);

describe("LayerPicker", { timeout: 20_000 }, () => {
  it("shows names, the index for an empty name, the main layer's badge and platform icons", () => {
    renderPicker();
    expect(screen.getAllByTestId("layer-name").map((n) => n.textContent)).toEqual(["Base", "Codex", "2"]);
    expect(screen.getByText("System")).toBeTruthy();
    expect(screen.getByRole("img", { name: "Computer" })).toBeTruthy();
    expect(screen.getAllByTestId("layer-rename")).toHaveLength(2);
  });

  it.each([
    ["en", 1, "Room for 1 more"],
    ["en", 3, "Room for 3 more"],
    ["zh", 1, "还可添加 1 层"],
  ])("%s: the free slots read right for %i", (lang, free, text) => {
    localStorage.setItem("vantrel-studio-language", lang);
    render(inLanguage(pickerProps({ availableLayers: free })));
    expect(screen.getByTestId("layer-remaining").textContent).toBe(text);
  });

  it("offers moves in sort mode and reports them", async () => {
    const props = renderPicker();
    await act(async () => fireEvent.click(screen.getByTestId("layer-sort")));
    const ups = screen.getAllByTestId("layer-move-up");
    expect(ups).toHaveLength(2);
    expect(ups[0].hasAttribute("disabled")).toBe(true);
    await act(async () => fireEvent.click(ups[1]));
    expect(props.onLayerMoved).toHaveBeenCalledWith(2, 1);
  });
});

// jsdom lays nothing out: each row stands PITCH px below the one before it, moved by its own translateY.
const PITCH = 44;
const ROW_HEIGHT = 40;
const rowsShown = () => [...document.querySelectorAll<HTMLElement>("[data-layer-id]")];
const rowById = (id: number) => document.querySelector<HTMLElement>(`[data-layer-id="${id}"]`)!;
const shift = (row: HTMLElement) => Number(/translateY\((-?[\d.]+)px\)/.exec(row.style.transform)?.[1] ?? 0);
/** What the drag writes on a row; empty when the row is at rest. */
const dragStyle = (row: HTMLElement) =>
  [row.style.transform, row.style.color, row.style.boxShadow, row.style.transition, row.style.zIndex].join("");
const restTop = (row: HTMLElement) => rowsShown().indexOf(row) * PITCH;
const animate = vi.fn(
  (..._: [Keyframe[], KeyframeAnimationOptions]) => ({ finished: Promise.resolve() }) as unknown as Animation,
);

function layOut() {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const top = this.dataset.layerId === undefined ? 0 : restTop(this) + shift(this);
    return {
      top,
      bottom: top + ROW_HEIGHT,
      height: ROW_HEIGHT,
      left: 0,
      right: 200,
      width: 200,
      x: 0,
      y: top,
    } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, "offsetTop", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.layerId === undefined ? 0 : restTop(this);
  });
  Object.assign(HTMLElement.prototype, { animate, scrollIntoView: () => undefined });
}

// The other test files share this DOM: what layOut puts on the prototype comes off again.
const PATCHED = ["animate", "scrollIntoView"] as const;
const unpatched = PATCHED.map((name) => Object.getOwnPropertyDescriptor(HTMLElement.prototype, name));
afterEach(() =>
  PATCHED.forEach((name, i) => {
    const own = unpatched[i];
    if (own) Object.defineProperty(HTMLElement.prototype, name, own);
    else delete (HTMLElement.prototype as Partial<HTMLElement>)[name];
  }),
);

const FOUR = [layer(0, "Base"), layer(1, "One"), layer(2, "Two"), layer(5, "Five")];
const middleOf = (index: number) => index * PITCH + ROW_HEIGHT / 2;

async function sorting(over: Partial<LayerPickerProps> = {}) {
  layOut();
  const props = renderPicker({ layers: FOUR, layerIconSets: [[], [], [], []], ...over });
  await act(async () => fireEvent.click(screen.getByTestId("layer-sort")));
  return props;
}

const press = (row: HTMLElement, y: number) => fireEvent.pointerDown(row, { pointerId: 1, button: 0, clientY: y });
const moveTo = (y: number) => fireEvent.pointerMove(window, { pointerId: 1, clientY: y });
const release = (y: number) => fireEvent.pointerUp(window, { pointerId: 1, clientY: y });
const glides = () =>
  animate.mock.calls.filter(([frames]) => String(frames[0]?.transform ?? "").startsWith("translateY("));

describe("LayerPicker pointer drag", { timeout: 20_000 }, () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
    vi.useRealTimers();
    animate.mockClear();
  });

  it("lifts the held row, opens the gap under the pointer and glides the row into its new place", async () => {
    const props = await sorting();
    const held = rowById(1);
    press(held, middleOf(1));
    expect(held.style.transform).toBe("translateY(-4px) scale(1.04)");
    // Opaque on a ground of its own, so the rows it passes never read through it.
    expect([held.style.opacity, held.style.backgroundColor]).toEqual(["", "rgb(var(--lv-base-100))"]);
    expect(held.style.boxShadow).not.toBe("");
    expect(held.style.transition).toContain("transform 200ms");

    // Past the middle of row 2 the held row takes index 2, and row 2 steps up by one pitch.
    moveTo(middleOf(1) + 50);
    expect(held.style.transform).toBe("translateY(46px) scale(1.04)");
    expect(held.style.transition).toContain("transform 120ms");
    expect(rowById(2).style.transform).toBe(`translateY(-${PITCH}px)`);
    expect(rowById(2).style.transition).toContain("180ms");
    expect(rowById(5).style.transform).toBe("");

    release(middleOf(1) + 50);
    expect(props.onLayerMoved).toHaveBeenCalledWith(1, 2);
    // Until the list arrives again the rows stay where the drop left them.
    expect(rowById(2).style.transform).toBe(`translateY(-${PITCH}px)`);
  });

  it("glides only the dropped row from where it was let go once the list arrives in its new order", async () => {
    layOut();
    const props = pickerProps({ layers: FOUR, layerIconSets: [[], [], [], []] });
    const { rerender }: RenderResult = render(inLanguage(props));
    await act(async () => fireEvent.click(screen.getByTestId("layer-sort")));
    press(rowById(1), middleOf(1));
    moveTo(middleOf(1) + 50);
    release(middleOf(1) + 50);
    animate.mockClear();

    await act(async () => rerender(inLanguage({ ...props, layers: [FOUR[0], FOUR[2], FOUR[1], FOUR[3]] })));
    expect(rowsShown().map(dragStyle)).toEqual(["", "", "", ""]);
    // Dropped 46 px below its old top (44), it now rests at 88: it glides the last 2 px in 280 ms.
    expect(glides()).toEqual([
      [[{ transform: "translateY(2px)" }, { transform: "none" }], expect.objectContaining({ duration: 280 })],
    ]);
    expect(animate.mock.contexts).toEqual([rowById(1)]);
  });

  it("drops a row dragged above row 0 at index 1", async () => {
    const props = await sorting();
    press(rowById(5), middleOf(3));
    moveTo(-30);
    // The row stops at the top of the list, while the pointer goes on above it.
    expect(rowById(5).style.transform).toBe(`translateY(-${3 * PITCH + 4}px) scale(1.04)`);
    expect([rowById(1), rowById(2)].map((row) => row.style.transform)).toEqual([
      `translateY(${PITCH}px)`,
      `translateY(${PITCH}px)`,
    ]);
    expect(rowById(0).style.transform).toBe("");
    release(-30);
    expect(props.onLayerMoved).toHaveBeenCalledWith(3, 1);
  });

  it("settles a row let go where it started back, and reports nothing", async () => {
    const props = await sorting();
    const held = rowById(2);
    press(held, middleOf(2));
    moveTo(middleOf(2) + 10);
    release(middleOf(2) + 10);
    expect(props.onLayerMoved).not.toHaveBeenCalled();
    expect(held.style.transform).toBe("");
    expect(held.style.transition).toContain("transform 150ms");
    fireEvent.transitionEnd(held, { propertyName: "transform" });
    expect(held.style.transition).toBe("");
    expect(held.style.backgroundColor).toBe("");
  });

  it("puts every row back when the pointer is cancelled", async () => {
    const props = await sorting();
    press(rowById(1), middleOf(1));
    moveTo(middleOf(3));
    fireEvent.pointerCancel(window, { pointerId: 1 });
    expect(rowsShown().map(dragStyle)).toEqual(["", "", "", ""]);
    moveTo(middleOf(2));
    release(middleOf(2));
    expect(props.onLayerMoved).not.toHaveBeenCalled();
  });

  it("puts every row back 3 s after a drop whose list never arrives", async () => {
    vi.useFakeTimers();
    const props = await sorting();
    press(rowById(1), middleOf(1));
    moveTo(middleOf(3));
    release(middleOf(3));
    expect(props.onLayerMoved).toHaveBeenCalledWith(1, 3);
    act(() => vi.advanceTimersByTime(2999));
    expect(rowById(2).style.transform).toBe(`translateY(-${PITCH}px)`);
    act(() => vi.advanceTimersByTime(1));
    expect(rowsShown().map(dragStyle)).toEqual(["", "", "", ""]);
  });

  it("with reduced motion only dims the held row and lets the others jump", async () => {
    vi.stubGlobal("matchMedia", (query: string) => ({ matches: query.includes("reduce") }) as MediaQueryList);
    await sorting();
    const held = rowById(1);
    press(held, middleOf(1));
    expect([held.style.transform, held.style.opacity, held.style.boxShadow]).toEqual(["translateY(0px)", "", ""]);
    expect(held.style.color).toBe("rgb(var(--lv-base-content) / 0.55)");
    moveTo(middleOf(3));
    expect(rowById(2).style.transform).toBe(`translateY(-${PITCH}px)`);
    expect(rowById(2).style.transition).toBe("none");
  });

  it("starts neither on row 0, nor on a row's button, nor outside sort mode", async () => {
    const props = await sorting();
    press(rowById(0), middleOf(0));
    moveTo(middleOf(3));
    release(middleOf(3));
    press(screen.getAllByTestId("layer-move-down")[0], middleOf(1));
    moveTo(middleOf(3));
    release(middleOf(3));
    await act(async () => fireEvent.click(screen.getByTestId("layer-sort")));
    press(rowById(1), middleOf(1));
    moveTo(middleOf(3));
    release(middleOf(3));
    expect(props.onLayerMoved).not.toHaveBeenCalled();
    expect(rowsShown().map(dragStyle)).toEqual(["", "", "", ""]);
  });
});

describe("LayerPicker highlight", { timeout: 20_000 }, () => {
  afterEach(() => {
    vi.restoreAllMocks();
    animate.mockClear();
  });

  const rings = () => animate.mock.calls.filter(([frames]) => frames[0]?.boxShadow !== undefined).length;

  it("flashes the ring again whenever a layer id is lit again", () => {
    layOut();
    const props = pickerProps();
    localStorage.setItem("vantrel-studio-language", "en");
    const { rerender } = render(inLanguage({ ...props, highlightedLayerId: 5, highlightCount: 1 }));
    expect(rings()).toBe(1);
    rerender(inLanguage({ ...props, highlightedLayerId: 5, highlightCount: 1 }));
    expect(rings()).toBe(1);
    // Another apply gave back the same layer id while it was still lit.
    rerender(inLanguage({ ...props, highlightedLayerId: 5, highlightCount: 2 }));
    expect(rings()).toBe(2);
    // The highlight went out, and a later apply lit the same id.
    rerender(inLanguage({ ...props, highlightedLayerId: undefined, highlightCount: 2 }));
    rerender(inLanguage({ ...props, highlightedLayerId: 5, highlightCount: 3 }));
    expect(rings()).toBe(3);
    expect(animate.mock.contexts.every((row) => row === rowById(5))).toBe(true);
  });
});
