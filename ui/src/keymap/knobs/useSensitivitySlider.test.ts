import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { installQuietFakeTimers } from "../../device/testSupport/quietFakeTimers";
import { withSensitivity, type KnobSensitivity } from "./useKnobSensitivity";
import { useSensitivitySlider } from "./useSensitivitySlider";

installQuietFakeTimers();

const HELD = [3, 1, 5, 1, 1, 7];

function slider(accepts: boolean, list: number[] | undefined) {
  const setSensitivity = vi.fn(async () => accepts);
  const hook = renderHook(() => {
    const held: KnobSensitivity = { sensitivities: list, setSensitivities: (next) => (list = next), setSensitivity };
    return useSensitivitySlider(held);
  });
  return { hook, setSensitivity, list: () => list };
}

describe("the sensitivity slider", () => {
  it("sends one request 300 ms after the last of quick moves, with the last value", async () => {
    const { hook, setSensitivity, list } = slider(true, [...HELD]);
    for (const value of [4, 5, 6, 7]) {
      act(() => hook.result.current.move(0, value));
      await act(async () => vi.advanceTimersByTime(100));
    }
    expect(setSensitivity).not.toHaveBeenCalled();
    expect(list()?.[0]).toBe(7);
    await act(async () => vi.advanceTimersByTime(200));
    expect(setSensitivity.mock.calls).toEqual([[0, 7]]);
    expect(hook.result.current.failed).toBe(false);
  });

  it("shows a refused write for 4 s and keeps the value", async () => {
    const { hook, list } = slider(false, [...HELD]);
    act(() => hook.result.current.move(5, 9));
    await act(async () => vi.advanceTimersByTime(300));
    expect(hook.result.current.failed).toBe(true);
    await act(async () => vi.advanceTimersByTime(3999));
    expect(hook.result.current.failed).toBe(true);
    await act(async () => vi.advanceTimersByTime(1));
    expect(hook.result.current.failed).toBe(false);
    expect(list()?.[5]).toBe(9);
  });

  it("reads a layer id by its entry, 1 when the list has none", () => {
    const { hook } = slider(true, [3, 1, 5, 1, 1, 7]);
    expect([5, 2, 9].map((id) => hook.result.current.value(id))).toEqual([7, 5, 1]);
    expect(slider(true, undefined).hook.result.current.value(0)).toBe(1);
    expect(withSensitivity(undefined, 2, 4)).toEqual([1, 1, 4]);
  });
});
