import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { installDialogStandIn } from "../../toolkit/testSupport/dialog";
import { MacroEditor } from "./MacroEditor";
import { MacroManagerModal } from "./MacroManagerModal";
import type { MacroListState, UiMacro } from "./macroSteps";

// Rendering the key table is heavy in the test DOM; a busy machine may take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

beforeAll(installDialogStandIn);
afterEach(cleanup);

const STATE: MacroListState = {
  maxMacros: 3,
  maxSteps: 16,
  maxNameLength: 12,
  maxTextLength: 12,
  macros: [
    {
      id: 1,
      name: "",
      steps: [
        { type: "delay", ms: 100 },
        { type: "delay", ms: 200 },
      ],
    },
  ],
};

function editor(props: Partial<Parameters<typeof MacroEditor>[0]> = {}) {
  const onSave = vi.fn(async (_m: UiMacro) => true);
  render(
    <MacroEditor
      macro={{ id: 0, name: "宏 1", steps: [] }}
      maxSteps={16}
      maxNameLength={12}
      maxTextLength={12}
      onSave={onSave}
      onCancel={() => undefined}
      {...props}
    />,
  );
  return onSave;
}
const steps = () => screen.queryAllByTestId("macro-step");

describe("MacroEditor", () => {
  it("refuses an empty name or no steps before anything is sent", () => {
    const onSave = editor({ macro: { id: 0, name: "  ", steps: [{ type: "delay", ms: 10 }] } });
    fireEvent.click(screen.getByTestId("macro-save"));
    expect(screen.getByRole("alert").textContent).toBe("请输入宏名称。");
    fireEvent.change(screen.getByTestId("macro-name"), { target: { value: "Go" } });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    fireEvent.click(screen.getByTestId("macro-save"));
    expect(screen.getByRole("alert").textContent).toBe("请至少添加一个步骤。");
    expect(onSave).not.toHaveBeenCalled();
  });

  it("cuts a template to the step limit and keeps the name", () => {
    editor({ maxSteps: 3 });
    fireEvent.change(screen.getByTestId("macro-template"), { target: { value: "quick-swap" } });
    expect(steps().map((s) => s.dataset.type)).toEqual(["key", "delay", "key"]);
    expect((screen.getByTestId("macro-name") as HTMLInputElement).value).toBe("宏 1");
    expect((screen.getByTestId("macro-template") as HTMLSelectElement).value).toBe("");
    expect(screen.getByText("添加步骤 3/3")).toBeTruthy();
    expect((screen.getByTestId("add-step-delay") as HTMLButtonElement).disabled).toBe(true);
  });

  it("limits the name and shows its length; saves the trimmed name with the steps", async () => {
    const onSave = editor({ maxNameLength: 4 });
    fireEvent.change(screen.getByTestId("macro-name"), { target: { value: " Deploy now" } });
    expect((screen.getByTestId("macro-name") as HTMLInputElement).value).toBe(" Dep");
    expect(screen.getByText("4/4")).toBeTruthy();
    fireEvent.click(screen.getByTestId("add-step-text"));
    fireEvent.change(screen.getByPlaceholderText("要输入的文本（ASCII，最多64字符）"), {
      target: { value: "git push origin main" },
    });
    await act(async () => void fireEvent.click(screen.getByTestId("macro-save")));
    expect(onSave).toHaveBeenCalledWith({ id: 0, name: "Dep", steps: [{ type: "text", text: "git push ori" }] });
  });

  it("takes typed numbers into the field's range; moves and numbers the steps", () => {
    const onSave = editor();
    fireEvent.click(screen.getByTestId("add-step-delay"));
    fireEvent.click(screen.getByTestId("add-step-scroll"));
    const x = () => within(steps()[1]).getByRole("spinbutton", { name: "水平滚动" }) as HTMLInputElement;
    fireEvent.change(x(), { target: { value: "0" } });
    fireEvent.change(x(), { target: { value: "25" } });
    fireEvent.blur(x());
    expect(x().value).toBe("20");
    fireEvent.change(x(), { target: { value: "" } });
    fireEvent.blur(x());
    expect(x().value).toBe("-20");
    fireEvent.click(within(steps()[1]).getByRole("button", { name: "上移步骤" }));
    expect(steps().map((s) => s.textContent?.slice(0, 5))).toEqual(["1. 滚动", "2. 延时"]);
    expect((within(steps()[0]).getByRole("button", { name: "上移步骤" }) as HTMLButtonElement).disabled).toBe(true);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("edits a key step through the key-value editor as usage and modifiers", async () => {
    const onSave = editor();
    fireEvent.click(screen.getByTestId("add-step-key"));
    fireEvent.click(screen.getByTestId("add-key-value"));
    fireEvent.change(screen.getByPlaceholderText("按中英文名称或代码搜索"), { target: { value: "left_gui" } });
    fireEvent.click(screen.getByTestId("key-table").querySelector('[data-option="key:227"]')!);
    await act(async () => void fireEvent.click(screen.getByTestId("macro-save")));
    expect(onSave.mock.calls[0][0].steps).toEqual([
      { type: "key", usage: 458756, modifiers: 8, repeat: 1, holdMs: 50, gapMs: 30 },
    ]);
  });

  it("shows macroSaveFailed when the keypad refuses, keeping the steps", async () => {
    editor({ macro: { id: 0, name: "A", steps: [{ type: "delay", ms: 10 }] }, onSave: async () => false });
    await act(async () => void fireEvent.click(screen.getByTestId("macro-save")));
    expect(screen.getByRole("alert").textContent).toBe("保存宏失败");
    expect(steps()).toHaveLength(1);
  });
});

describe("MacroManagerModal", () => {
  const manager = (props: Partial<Parameters<typeof MacroManagerModal>[0]> = {}) =>
    render(
      <MacroManagerModal
        state={STATE}
        onClose={() => undefined}
        onSave={async () => true}
        onDelete={async () => true}
        {...props}
      />,
    );

  it("shows macroLoading, or the failure with retry, until the list is read", () => {
    const onRetry = vi.fn();
    const { unmount } = manager({ state: undefined });
    expect(screen.getByText("正在读取宏…")).toBeTruthy();
    unmount();
    manager({ state: undefined, loadError: "macroLoadFailed", onRetry });
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(onRetry).toHaveBeenCalled();
  });

  it("lists every slot; an empty one offers create with its default name", () => {
    manager();
    const slots = screen.getAllByTestId("macro-slot").map((s) => s.textContent);
    expect(slots).toEqual(["宏 1空新建", "宏 2宏 22 步编辑删除", "宏 3空新建"]);
    fireEvent.click(within(screen.getAllByTestId("macro-slot")[2]).getByRole("button", { name: "新建" }));
    expect((screen.getByTestId("macro-name") as HTMLInputElement).value).toBe("宏 3");
    fireEvent.keyDown(screen.getByTestId("macro-name"), { key: "Escape" });
    expect(screen.getByTestId("macro-list")).toBeTruthy();
  });

  it("asks before deleting and keeps the question open when the keypad refuses", async () => {
    let answer = false;
    const onDelete = vi.fn(async () => answer);
    const onChanged = vi.fn();
    manager({ onDelete, onChanged });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(screen.getByText("确定删除这个宏吗？")).toBeTruthy();
    await act(async () => void fireEvent.click(screen.getByTestId("macro-delete-confirm")));
    expect(onDelete).toHaveBeenCalledWith(1);
    expect(screen.getByText("确定删除这个宏吗？")).toBeTruthy();
    answer = true;
    await act(async () => void fireEvent.click(screen.getByTestId("macro-delete-confirm")));
    await waitFor(() => expect(screen.queryByText("确定删除这个宏吗？")).toBeNull());
    expect(onChanged).toHaveBeenCalledTimes(1);
  });
});
