import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KeyBinding } from "../keyValues";
import { BehaviorBindingPicker } from "./BehaviorBindingPicker";
import { ParameterValuePicker } from "./ParameterValuePicker";
import { ALL, BT, ODD, hid, layer, range } from "./testBehaviors";

// Rendering the key table is heavy in the test DOM; a busy machine may take seconds for the first one.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => void vi.spyOn(console, "warn").mockImplementation(() => undefined));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const LAYERS = [
  { id: 0, name: "Base" },
  { id: 1, name: "Codex" },
  { id: 5, name: "Media" },
];

/** The editor's side: every sent binding is taken, as a successful key-binding edit does, unless refused. */
function Host({
  start,
  sent,
  onTables,
  refuse = false,
}: {
  start: KeyBinding;
  sent: KeyBinding[];
  onTables?: (open: boolean) => void;
  refuse?: boolean;
}) {
  const [binding, setBinding] = useState(start);
  return (
    <BehaviorBindingPicker
      binding={binding}
      behaviors={ALL}
      layers={LAYERS}
      kpBehaviorId={1}
      keyChordBehaviorId={8}
      userMacroBehaviorId={9}
      macros={[
        { id: 0, name: "Deploy", steps: [1, 2, 3] },
        { id: 2, name: "", steps: [] },
      ]}
      maxMacros={8}
      onKeyTableOpenChange={onTables}
      onBindingChanged={async (b) => {
        sent.push(b);
        if (refuse) return false;
        setBinding(b);
        return true;
      }}
    />
  );
}

function choose(identifier: string) {
  fireEvent.click(screen.getByTestId("behavior-button"));
  fireEvent.change(screen.getByPlaceholderText("搜索行为"), { target: { value: identifier } });
  fireEvent.click(screen.getByTestId("behavior-table").querySelector(`[data-identifier="${identifier}"]`)!);
}

describe("BehaviorBindingPicker", () => {
  it("choosing Key Press sends A at once", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 2, param1: 0, param2: 0 }} sent={sent} />);
    choose("kp");
    expect(sent).toEqual([{ behaviorId: 1, param1: 0x00070004, param2: 0 }]);
    expect(screen.getByTestId("behavior-button").textContent).toBe("按键");
  });

  it("sends a behaviour without parameters, but never one whose parameter sets are missing", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} sent={sent} />);
    choose("bare");
    expect(sent).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith("Can't find metadata for the selected behaviorId", 3);
    choose("trans");
    expect(sent).toEqual([{ behaviorId: 2, param1: 0, param2: 0 }]);
  });

  it("a key value change may turn Key Press into a key chord", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} sent={sent} />);
    fireEvent.click(screen.getByTestId("add-key-value"));
    fireEvent.change(screen.getByPlaceholderText("按中英文名称或代码搜索"), { target: { value: "字母 b" } });
    fireEvent.click(screen.getByTestId("key-table").querySelector('[data-option="key:5"]')!);
    expect(sent).toEqual([{ behaviorId: 8, param1: 0x00050004, param2: 0 }]);
    expect(screen.getByTestId("behavior-button").textContent).toBe("多键组合");
  });

  it("a layer-tap waits for a tap key before it sends", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 2, param1: 0, param2: 0 }} sent={sent} />);
    choose("lt");
    expect(sent).toEqual([]);
    expect(screen.getByTestId("binding-invalid").textContent).toContain("当前参数组合无效");
    // The tap key picker shows A without reporting it; choosing a key sends.
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    fireEvent.change(screen.getByPlaceholderText("按中英文名称或代码搜索"), { target: { value: "字母 c" } });
    fireEvent.click(screen.getByTestId("key-table").querySelector('[data-option="key:6"]')!);
    expect(sent).toEqual([{ behaviorId: 10, param1: 0, param2: 0x00070006 }]);
    expect(screen.queryByTestId("binding-invalid")).toBeNull();
  });

  it("offers the system layers to Toggle Layer only", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 6, param1: 0, param2: 0 }} sent={sent} />);
    const options = () =>
      [...screen.getByTestId("parameter-layer").querySelectorAll("option")].map((o) => o.textContent);
    expect(options()).toEqual(["Base", "Codex", "Media", "Menu", "Monitor"]);
    fireEvent.change(screen.getByTestId("parameter-layer"), { target: { value: "11" } });
    expect(sent).toEqual([{ behaviorId: 6, param1: 11, param2: 0 }]);
    choose("mo");
    expect(options()).toEqual(["Base", "Codex", "Media"]);
  });

  it("binds a macro, and shows a deleted macro as invalid", () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 9, param1: 4, param2: 0 }} sent={sent} />);
    const selector = screen.getByTestId("macro-selector") as HTMLSelectElement;
    expect([...selector.options].map((o) => o.textContent)).toEqual([
      "宏 5（无效，已删除）",
      "Deploy (3)",
      "宏 3 (空)",
    ]);
    expect(screen.getByText("2/8")).toBeTruthy();
    fireEvent.change(selector, { target: { value: "0" } });
    expect(sent).toEqual([{ behaviorId: 9, param1: 0, param2: 0 }]);
  });

  it("gives way to the binding the keypad holds when it refuses the one sent", async () => {
    const sent: KeyBinding[] = [];
    render(<Host start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} sent={sent} refuse />);
    choose("trans");
    // The refusal comes back once the keypad answered.
    await act(async () => undefined);
    expect(sent).toEqual([{ behaviorId: 2, param1: 0, param2: 0 }]);
    expect(screen.getByTestId("behavior-button").textContent).toBe("按键");
    expect(screen.getAllByTestId("key-value-slot").map((slot) => slot.textContent)).toEqual(["字母 A"]);
  });

  it("reports its open table closed when it goes away", () => {
    const onTables = vi.fn();
    const { unmount } = render(
      <Host start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} sent={[]} onTables={onTables} />,
    );
    fireEvent.click(screen.getByTestId("behavior-button"));
    unmount();
    expect(onTables.mock.calls).toEqual([[true], [false]]);
  });

  it("reports its tables opening and closing", () => {
    const onTables = vi.fn();
    render(<Host start={{ behaviorId: 1, param1: 0x00070004, param2: 0 }} sent={[]} onTables={onTables} />);
    fireEvent.click(screen.getByTestId("behavior-button"));
    fireEvent.keyDown(screen.getByPlaceholderText("搜索行为"), { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "键 1: 字母 A" }));
    fireEvent.click(document.body);
    expect(onTables.mock.calls).toEqual([[true], [false], [true], [false]]);
  });

  it("starts again from a new binding input", () => {
    const sent: KeyBinding[] = [];
    const { rerender } = render(
      <BehaviorBindingPicker
        binding={{ behaviorId: 4, param1: 1, param2: 0 }}
        behaviors={ALL}
        layers={LAYERS}
        onBindingChanged={(b) => void sent.push(b)}
      />,
    );
    expect((screen.getByTestId("parameter-layer") as HTMLSelectElement).value).toBe("1");
    rerender(
      <BehaviorBindingPicker
        binding={{ behaviorId: 4, param1: 5, param2: 0 }}
        behaviors={ALL}
        layers={LAYERS}
        onBindingChanged={(b) => void sent.push(b)}
      />,
    );
    expect((screen.getByTestId("parameter-layer") as HTMLSelectElement).value).toBe("5");
    expect(sent).toEqual([]);
  });
});

describe("ParameterValuePicker", () => {
  it("lists constants by their parameter names", () => {
    const onValueChanged = vi.fn();
    render(
      <ParameterValuePicker value={1} values={BT.metadata[0].param1} layers={[]} onValueChanged={onValueChanged} />,
    );
    const select = screen.getByTestId("parameter-constants") as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["下一个蓝牙配置", "上一个蓝牙配置"]);
    fireEvent.change(select, { target: { value: "2" } });
    expect(onValueChanged).toHaveBeenCalledWith(2);
  });

  it("reports a typed whole number without clamping it", () => {
    const onValueChanged = vi.fn();
    render(
      <ParameterValuePicker value={1} values={[range("Profile", 0, 3)]} layers={[]} onValueChanged={onValueChanged} />,
    );
    expect(screen.getByText("蓝牙配置:")).toBeTruthy();
    fireEvent.change(screen.getByTestId("parameter-range"), { target: { value: "7" } });
    expect(onValueChanged).toHaveBeenCalledWith(7);
  });

  it("shows someComposite for descriptions of different kinds", () => {
    render(
      <ParameterValuePicker value={0} values={ODD.metadata[0].param1} layers={[]} onValueChanged={() => undefined} />,
    );
    expect(screen.getByText("该行为的参数组合暂不支持在此编辑。")).toBeTruthy();
  });

  it("edits a usage and a layer", () => {
    const onValueChanged = vi.fn();
    const { unmount } = render(
      <ParameterValuePicker values={[hid("Tap key")]} layers={[]} onValueChanged={onValueChanged} />,
    );
    expect(screen.getByText("点按时的按键:")).toBeTruthy();
    unmount();
    render(<ParameterValuePicker value={5} values={[layer()]} layers={LAYERS} onValueChanged={onValueChanged} />);
    act(
      () =>
        void fireEvent.change(within(screen.getByText("图层").parentElement!).getByRole("combobox"), {
          target: { value: "1" },
        }),
    );
    expect(onValueChanged).toHaveBeenCalledWith(1);
  });
});
