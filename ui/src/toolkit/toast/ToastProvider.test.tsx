import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ToastProvider, useDismissToast, useToast } from "./ToastProvider";
import type { DismissToast, ShowToast } from "./toastRecord";

afterEach(cleanup);

function withToasts() {
  const held: { show?: ShowToast; dismiss?: DismissToast } = {};
  function Probe() {
    held.show = useToast();
    held.dismiss = useDismissToast();
    return null;
  }
  render(
    <ToastProvider>
      <Probe />
    </ToastProvider>,
  );
  return held as Required<typeof held>;
}

describe("ToastProvider", () => {
  it("takes back one toast by its id and leaves the others", async () => {
    const { show, dismiss } = withToasts();
    let first: number | undefined;
    act(() => {
      first = show("first", "error", { sticky: true });
      show("second", "error", { sticky: true });
    });
    expect(first).toBe(1);
    act(() => dismiss(first!));
    await waitFor(() => expect(screen.queryByText("first")).toBeNull());
    expect(screen.getByText("second")).toBeTruthy();
  });

  it("answers nothing outside a provider", () => {
    let answer: number | undefined = 0;
    function Lone() {
      answer = useToast()("alone");
      return null;
    }
    render(<Lone />);
    expect(answer).toBeUndefined();
  });
});
