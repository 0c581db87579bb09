import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HidUsagePicker } from "./HidUsagePicker";
import { KeyValueEditor } from "./KeyValueEditor";
import { keyBindingFromValues, keyValuesFromBinding, type KeyBinding, type KeyValueRoleIds } from "./keyBinding";
import type { KeyValue } from "./keyValue";

// Rendering the key table is heavy in the test DOM; a busy machine may take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

/** A key's binding edited through the editor, as the binding picker does. */
function BindingHost({
  start,
  roles,
  onOpen,
}: {
  start: KeyBinding;
  roles: KeyValueRoleIds;
  onOpen?: (open: boolean) => void;
}) {
  const [binding, setBinding] = useState(start);
  const [chordNotice, setChordNotice] = useState(false);
  return (
    <>
      <output data-testid="binding">{`${binding.behaviorId} ${binding.param1.toString(16)} ${binding.param2.toString(16)}`}</output>
      <KeyValueEditor
        values={keyValuesFromBinding(binding, roles) ?? []}
        requiresChordFirmware={chordNotice}
        onOpenChange={onOpen}
        onValuesChange={(values: KeyValue[]) => {
          const result = keyBindingFromValues(values, roles);
          setChordNotice(!!result.requiresChordFirmware);
          if (!result.binding) return false;
          setBinding(result.binding);
          return true;
        }}
      />
    </>
  );
}

const ROLES = { kpBehaviorId: 1, keyChordBehaviorId: 8 };
const binding = () => screen.getByTestId("binding").textContent;
const slots = () => screen.getAllByTestId("key-value-slot").map((s) => s.textContent);
const tile = (optionId: string) =>
  screen.getByTestId("key-table").querySelector<HTMLButtonElement>(`[data-option="${optionId}"]`)!;
const search = (text: string) =>
  fireEvent.change(screen.getByPlaceholderText("按中英文名称或代码搜索"), { target: { value: text } });

describe("KeyValueEditor", () => {
  it("keeps the focus after a modifier is added as the second value, so Escape closes the table", () => {
    render(<BindingHost start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} roles={ROLES} />);
    fireEvent.click(screen.getByTestId("add-key-value"));
    search("left_shift");
    const shift = tile("key:225");
    shift.focus();
    fireEvent.click(shift);
    expect(binding()).toBe("1 2070004 0");
    const focused = document.activeElement as HTMLButtonElement | HTMLInputElement;
    expect(screen.getByTestId("key-value-editor").contains(focused)).toBe(true);
    expect(focused.disabled).toBe(false);
    fireEvent.keyDown(focused, { key: "Escape" });
    expect(screen.queryByTestId("key-table")).toBeNull();
  });

  it("builds Left Control + A from a slot and a pending one; the table stays open", () => {
    const onOpen = vi.fn();
    render(<BindingHost start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} roles={ROLES} onOpen={onOpen} />);
    fireEvent.click(screen.getByTestId("add-key-value"));
    expect(onOpen).toHaveBeenLastCalledWith(true);
    expect(screen.getByText("选择键值")).toBeTruthy();
    // A is used by the other slot, so its tile is disabled.
    search("a");
    expect(tile("key:4").disabled).toBe(true);
    search("ctrl");
    fireEvent.click(tile("key:224"));
    expect(binding()).toBe("1 1070004 0");
    expect(slots()).toEqual(["左 Ctrl / Control", "字母 A"]);
    expect(screen.getByTestId("key-table")).toBeTruthy();
  });

  it("offers no fifth slot", () => {
    render(<BindingHost start={{ behaviorId: 8, param1: 0x00050004, param2: 0x00070006 }} roles={ROLES} />);
    expect(slots()).toHaveLength(4);
    expect(screen.queryByTestId("add-key-value")).toBeNull();
  });

  it("keeps the old binding and shows the notice when a combination needs the key chord", () => {
    render(<BindingHost start={{ behaviorId: 1, param1: 0x000700e0, param2: 0 }} roles={{ kpBehaviorId: 1 }} />);
    fireEvent.click(screen.getByTestId("add-key-value"));
    search("shift");
    fireEvent.click(tile("key:225"));
    expect(binding()).toBe("1 700e0 0");
    expect(screen.getByText(/组合键需要支持组合键功能的固件/)).toBeTruthy();
  });

  it("removes a value but never the last one", () => {
    render(<BindingHost start={{ behaviorId: 1, param1: 0x01070004, param2: 0 }} roles={ROLES} />);
    fireEvent.click(screen.getByRole("button", { name: "移除键 1" }));
    expect(binding()).toBe("1 70004 0");
    expect(screen.queryByRole("button", { name: /移除键/ })).toBeNull();
  });

  it("Escape closes the table, clears the query and gives the focus back to the slot", async () => {
    const onOpen = vi.fn();
    render(<BindingHost start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} roles={ROLES} onOpen={onOpen} />);
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    search("zzz-nothing");
    expect(screen.getByText("没有符合条件的键值")).toBeTruthy();
    fireEvent.keyDown(screen.getByPlaceholderText("按中英文名称或代码搜索"), { key: "Escape" });
    await act(async () => undefined);
    expect(screen.queryByTestId("key-table")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "键 1: 字母 A" }));
    expect(onOpen.mock.calls).toEqual([[true], [false]]);
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    expect((screen.getByPlaceholderText("按中英文名称或代码搜索") as HTMLInputElement).value).toBe("");
  });

  it("a click outside closes the table; going away while open reports a close", () => {
    const onOpen = vi.fn();
    const { unmount } = render(
      <BindingHost start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} roles={ROLES} onOpen={onOpen} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    fireEvent.click(document.body);
    expect(screen.queryByTestId("key-table")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    unmount();
    expect(onOpen.mock.calls).toEqual([[true], [false], [true], [false]]);
  });

  it("shows the refine hint when exactly 120 tiles are shown", () => {
    render(<BindingHost start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} roles={ROLES} />);
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    search("a");
    expect(within(screen.getByTestId("key-table")).getAllByTestId("key-tile")).toHaveLength(120);
    expect(screen.getByText(/当前显示前 120 项/)).toBeTruthy();
  });
});

describe("HidUsagePicker", () => {
  it("shows the default without reporting it, and reports a chosen key-press parameter", () => {
    const onValueChanged = vi.fn();
    render(
      <HidUsagePicker
        label="Hold modifier"
        usagePages={[{ id: 7, min: 4, max: 231 }]}
        onValueChanged={onValueChanged}
      />,
    );
    expect(slots()).toEqual(["左 Ctrl / Control"]);
    expect(onValueChanged).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("add-key-value"));
    search("字母 b");
    fireEvent.click(tile("key:5"));
    expect(onValueChanged).toHaveBeenCalledWith(0x01070005);
  });

  it("leaves out pages and ids the keypad does not allow; a consumer maximum of 0 means no limit", () => {
    render(<HidUsagePicker value={0x000c00e9} usagePages={[{ id: 12, max: 0 }]} onValueChanged={() => undefined} />);
    fireEvent.click(screen.getByRole("button", { name: /键 1/ }));
    search("c_al_calculator");
    expect(tile("consumer:402").disabled).toBe(false);
    search("字母 a");
    expect(screen.getByText("没有符合条件的键值")).toBeTruthy();
  });

  it("says so when no key value is allowed", () => {
    render(<HidUsagePicker usagePages={[]} onValueChanged={() => undefined} />);
    expect(screen.getByText("固件未提供可在此设置的键值。")).toBeTruthy();
  });
});
