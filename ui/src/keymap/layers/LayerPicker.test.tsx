import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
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

function renderPicker(over: Partial<LayerPickerProps> = {}) {
  const props: LayerPickerProps = {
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
  localStorage.setItem("vantrel-studio-language", "en");
  render(
    <LanguageProvider>
      <LayerPicker {...props} />
    </LanguageProvider>,
  );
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
