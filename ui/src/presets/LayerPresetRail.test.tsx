import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../toolkit/i18n";
import type { PresetApplyResult } from "./applyPreset";
import { IMPORTED_PRESETS_KEY } from "./importedPresets";
import { validateLayerPreset, type LayerPreset } from "./layerPreset";
import { LayerPresetRail, type LayerPresetRailProps } from "./LayerPresetRail";
import { encodeShareCode, SHARE_CODE_PREFIX, toBase64Url } from "./shareCode";

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

function renderRail(over: Partial<LayerPresetRailProps> = {}, lang: "en" | "zh" = "en") {
  localStorage.setItem("vantrel-studio-language", lang);
  const onApply = vi.fn(async (_preset: LayerPreset): Promise<PresetApplyResult> => ({
    ok: true,
    layerIndex: 4,
    layerId: 7,
    layerName: "L",
  }));
  const props: LayerPresetRailProps = {
    availableLayers: 3,
    onApply,
    loadPresets: () => new Promise(() => undefined),
    ...over,
  };
  render(
    <LanguageProvider>
      <LayerPresetRail {...props} />
    </LanguageProvider>,
  );
  return { onApply: props.onApply as typeof onApply };
}

const names = () => screen.getAllByTestId("preset-name").map((n) => n.textContent);
const cardOf = (name: string) =>
  screen.getAllByTestId("preset-card").find((c) => within(c).getByTestId("preset-name").textContent === name)!;
const openCard = (name: string) => fireEvent.click(within(cardOf(name)).getByTestId("preset-card-head"));

async function importCode(code: string) {
  if (!screen.queryByTestId("preset-import-box")) fireEvent.click(screen.getByTestId("preset-import-toggle"));
  fireEvent.change(screen.getByTestId("preset-import-text"), { target: { value: code } });
  await act(async () => fireEvent.click(screen.getByTestId("preset-import-action")));
}

describe("the preset rail", () => {
  it("lists the built-in presets, agents first, then the merged remote list with forced names", async () => {
    let finish!: (presets: LayerPreset[]) => void;
    renderRail({ loadPresets: () => new Promise((done) => (finish = done)) });
    expect(screen.getByTestId("preset-loading")).toBeTruthy();
    expect(names()).toEqual([
      "Codex",
      "Work Buddy",
      "网易云",
      "阅读",
      "相机",
      "抖音",
      "ChatGPT",
      "bilibili",
      "PPT",
      "网易云",
    ]);
    const remote = (id: string, name: string, extra = {}) =>
      validateLayerPreset({ schema: 1, id, name, keys: [{ keyPosition: 0, behavior: "kp" }], ...extra })!;
    await act(async () =>
      finish([remote("music", "Other"), remote("harness-claude", "Claude Code", { harness: "claude" })]),
    );
    expect(screen.queryByTestId("preset-loading")).toBeNull();
    expect(names().slice(0, 3)).toEqual(["Codex", "Work Buddy", "Claude"]);
    expect(names()[3]).toBe("网易云");
  });

  it("falls back to the built-in presets with a retry when the remote list fails", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("bad preset file")).mockResolvedValueOnce([]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    renderRail({ loadPresets: load });
    await screen.findByTestId("preset-offline");
    expect(names()).toHaveLength(10);
    await act(async () => fireEvent.click(screen.getByTestId("preset-retry-load")));
    expect(load).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("preset-offline")).toBeNull();
  });

  it("filters by platform", () => {
    renderRail();
    fireEvent.click(screen.getByTestId("preset-filter-mobile"));
    expect(names()).toEqual(["网易云", "阅读", "相机", "抖音", "ChatGPT"]);
    fireEvent.click(screen.getByTestId("preset-filter-desktop"));
    expect(names()).toEqual(["Codex", "Work Buddy", "bilibili", "PPT", "网易云"]);
  });

  it("shows each key in one line, what its binding does in the title, and imported texts as text", async () => {
    renderRail();
    const code = encodeShareCode({
      name: "<img src=x onerror=alert(1)>",
      keys: [
        { keyPosition: 1, behavior: "tog", param1: 3, label: "<b>hi</b>" },
        { keyPosition: 3, behavior: "tog", param1: 2 },
      ],
    });
    await importCode(code);
    const card = cardOf("<img src=x onerror=alert(1)>");
    expect(card.querySelector("img, b")).toBeNull();
    const cells = within(card).getAllByTestId("preset-cell");
    const lines = cells.map((cell) => [...cell.children].map((line) => line.textContent));
    expect(lines).toEqual([["<b>hi</b>"], ["Toggle Layer 2"]]);
    expect(cells.map((cell) => cell.getAttribute("title"))).toEqual([
      "<b>hi</b>（切层开关 3）",
      "Toggle Layer 2（切层开关 2）",
    ]);
    expect(within(card).getByTestId("preset-preview").getAttribute("aria-label")).toBe(
      "<img src=x onerror=alert(1)>: 2: <b>hi</b>, 4: Toggle Layer 2",
    );
  });

  it("imports a share code: the recognised line with the skipped count, the card opened and kept after a reload", async () => {
    renderRail();
    const keys = [[0, "kp", 4, 0], [1, "kp", 5, 0], [3, "kp", 6, 0], [5, "kp!", 0, 0], "x"];
    await importCode(SHARE_CODE_PREFIX + toBase64Url(JSON.stringify({ s: 1, n: "Mine", k: keys })));
    expect(screen.getByTestId("preset-import-recognized").textContent).toBe("Recognized (skipped 2)");
    expect(screen.getByTestId("preset-import-recognized").getAttribute("title")).toBe("Recognized 3 / -2");
    expect((screen.getByTestId("preset-import-text") as HTMLTextAreaElement).value).toBe("");
    expect(within(cardOf("Mine")).getByTestId("preset-preview")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(IMPORTED_PRESETS_KEY)!)[0]).toMatchObject({
      name: "Mine",
      source: "shared",
    });
    cleanup();
    renderRail();
    expect(names()[0]).toBe("Mine");
    openCard("Mine");
    fireEvent.click(screen.getByTestId("preset-delete"));
    expect(names()).not.toContain("Mine");
    expect(JSON.parse(localStorage.getItem(IMPORTED_PRESETS_KEY)!)).toEqual([]);
  });

  it.each([
    ["no key left", SHARE_CODE_PREFIX + toBase64Url('{"s":1,"n":"x","k":[[0,"kp!",0,0]]}')],
    ["another prefix", "LVL2-abc"],
    ["broken Base64", "LVL1-***"],
  ])("refuses a share code with %s", async (_case, code) => {
    renderRail({}, "zh");
    await importCode(code);
    expect(screen.getByTestId("preset-import-error").textContent).toBe("这不是有效的层分享码。");
    expect(screen.queryByTestId("preset-import-recognized")).toBeNull();
  });

  it("says so when the clipboard holds nothing", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    renderRail({ readClipboard: async () => "  " });
    await act(async () => fireEvent.click(screen.getByTestId("preset-paste")));
    expect(screen.getByTestId("preset-import-error").textContent).toBe("The clipboard is empty or can't be read.");
  });

  it("asks before adding a preset that binds the bootloader, and adds nothing when refused", async () => {
    const { onApply } = renderRail();
    await importCode(
      encodeShareCode({
        name: "Boot",
        keys: [
          { keyPosition: 0, behavior: "bootloader" },
          { keyPosition: 1, behavior: "kp", param1: 4 },
        ],
      }),
    );
    const card = cardOf("Boot");
    expect(within(card).getByTestId("preset-risky").textContent).toContain("bootloader");
    fireEvent.click(within(card).getByTestId("preset-add"));
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.click(within(card).getByTestId("preset-risky-cancel"));
    expect(onApply).not.toHaveBeenCalled();
    fireEvent.click(within(card).getByTestId("preset-add"));
    await act(async () => fireEvent.click(within(card).getByTestId("preset-risky-confirm")));
    expect(onApply).toHaveBeenCalledTimes(1);
    expect(onApply.mock.calls[0][0]).toMatchObject({ name: "Boot" });
  });

  it("runs one apply at a time and shows its result in the card", async () => {
    let finish!: (result: PresetApplyResult) => void;
    const onApply = vi.fn(() => new Promise<PresetApplyResult>((done) => (finish = done)));
    renderRail({ onApply });
    openCard("PPT");
    fireEvent.click(screen.getByTestId("preset-add"));
    expect((screen.getByTestId("preset-add") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("preset-add"));
    expect(onApply).toHaveBeenCalledTimes(1);
    await act(async () => finish({ ok: false, reason: "unsupported", skipped: ["os_ppt_f5", "os_ppt_sf5"] }));
    expect(screen.getByTestId("preset-result").textContent).toContain(
      "Your firmware lacks behaviors this preset needs: os_ppt_f5, os_ppt_sf5",
    );
    expect((screen.getByTestId("preset-add") as HTMLButtonElement).disabled).toBe(false);
  });

  it("saves and applies again after an unsaved refusal, unless the save says no", async () => {
    const onApply = vi
      .fn<() => Promise<PresetApplyResult>>()
      .mockResolvedValueOnce({ ok: false, reason: "unsaved" })
      .mockResolvedValue({ ok: true, layerIndex: 4, layerId: 9, layerName: "Codex" });
    const onSaveAndRetry = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    renderRail({ onApply, onSaveAndRetry });
    openCard("Codex");
    await act(async () => fireEvent.click(screen.getByTestId("preset-add")));
    await act(async () => fireEvent.click(screen.getByTestId("preset-save-retry")));
    expect(onApply).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(screen.getByTestId("preset-save-retry")));
    expect(onApply).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("preset-result").textContent).toBe("Layer added · Codex");
  });

  it("applies once when discard and retry is pressed again while the discard runs", async () => {
    const onApply = vi
      .fn<() => Promise<PresetApplyResult>>()
      .mockResolvedValueOnce({ ok: false, reason: "unsaved" })
      .mockResolvedValue({ ok: true, layerIndex: 4, layerId: 9, layerName: "Codex" });
    let discarded!: (done: boolean) => void;
    const onDiscardAndRetry = vi.fn(() => new Promise<boolean>((done) => (discarded = done)));
    renderRail({ onApply, onDiscardAndRetry });
    openCard("Codex");
    await act(async () => fireEvent.click(screen.getByTestId("preset-add")));
    const retry = screen.getByTestId("preset-discard-retry") as HTMLButtonElement;
    await act(async () => fireEvent.click(retry));
    expect(retry.disabled).toBe(true);
    expect((screen.getByTestId("preset-add") as HTMLButtonElement).disabled).toBe(true);
    await act(async () => fireEvent.click(retry));
    await act(async () => discarded(true));
    expect(onDiscardAndRetry).toHaveBeenCalledTimes(1);
    expect(onApply).toHaveBeenCalledTimes(2);
    expect(screen.getByTestId("preset-result").textContent).toBe("Layer added · Codex");
  });
});
