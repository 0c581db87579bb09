import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { UserCancelledError } from "../toolkit/UserCancelledError";
import { SimpleDevicePicker } from "./SimpleDevicePicker";
import { device, fakeTransport, listingEntry, renderWithToasts } from "./testSupport/connectUi";
import type { RpcTransport } from "./transport";
import type { TransportEntry } from "./transportEntries";

beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => undefined));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const toasts = () => within(screen.getByTestId("toast-stack"));

describe("SimpleDevicePicker", () => {
  it("offers one button per way to connect and hands on what the chooser returns", async () => {
    const transport = fakeTransport("7,504:24,926");
    const usb: TransportEntry = { label: "USB", connect: vi.fn(async () => transport) };
    const other: TransportEntry = { label: "蓝牙", connect: vi.fn(async () => undefined) };
    const onTransportCreated = vi.fn();
    renderWithToasts(<SimpleDevicePicker transports={[usb, other]} onTransportCreated={onTransportCreated} />);
    expect(screen.getByText("选择连接方式")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "USB" }));
    await waitFor(() => expect(onTransportCreated).toHaveBeenCalledWith(transport));
    await waitFor(() => expect(screen.getByRole("button", { name: "USB" }).getAttribute("aria-pressed")).toBe("false"));

    fireEvent.click(screen.getByRole("button", { name: "蓝牙" }));
    await waitFor(() => expect(other.connect).toHaveBeenCalledTimes(1));
    await act(async () => undefined);
    expect(onTransportCreated).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a plain error is shown", new Error("Failed to open the serial port."), ["Failed to open the serial port."]],
    ["a dismissed chooser is not", new UserCancelledError("No port selected"), []],
    ["a non-error failure is not", "denied", []],
  ])("on a failed chooser, %s", async (_what, failure, shown) => {
    const usb: TransportEntry = { label: "USB", connect: vi.fn(async () => Promise.reject(failure)) };
    renderWithToasts(<SimpleDevicePicker transports={[usb]} onTransportCreated={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "USB" }));
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    await act(async () => undefined);
    expect(
      toasts()
        .queryAllByRole("alert")
        .map((a) => a.textContent),
    ).toEqual(shown);
  });

  it("lists an entry's devices, disables the ones that cannot be chosen and connects one", async () => {
    const connect = vi.fn(async () => fakeTransport());
    const { entry } = listingEntry(
      () => [
        device("/dev/ttyACM0"),
        device("/dev/ttyACM1", { kind: "busy", label: "忙碌口", busyReason: "端口被占用" }),
      ],
      connect as never,
    );
    const onTransportCreated = vi.fn();
    renderWithToasts(<SimpleDevicePicker transports={[entry]} onTransportCreated={onTransportCreated} />);
    fireEvent.click(screen.getByRole("button", { name: "有线.改键口" }));
    const free = await screen.findByRole("button", { name: "Studio 改键口" });
    expect((screen.getByRole("button", { name: "忙碌口" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(free);
    await waitFor(() => expect(onTransportCreated).toHaveBeenCalledTimes(1));
    expect(connect).toHaveBeenCalledWith(device("/dev/ttyACM0"));
  });

  it("shows a failed device connect as an error toast", async () => {
    const { entry } = listingEntry(
      () => [device("/dev/ttyACM0")],
      vi.fn(async () => Promise.reject("Failed to connect")) as never,
    );
    renderWithToasts(<SimpleDevicePicker transports={[entry]} onTransportCreated={vi.fn()} />);
    fireEvent.click(screen.getByRole("button", { name: "有线.改键口" }));
    fireEvent.click(await screen.findByRole("button", { name: "Studio 改键口" }));
    expect(await toasts().findByText("Failed to connect")).toBeTruthy();
  });

  it("ignores an answer that comes after the picker went away", async () => {
    let finish!: (t: RpcTransport) => void;
    const usb: TransportEntry = { label: "USB", connect: () => new Promise<RpcTransport>((ok) => (finish = ok)) };
    const onTransportCreated = vi.fn();
    const view = renderWithToasts(<SimpleDevicePicker transports={[usb]} onTransportCreated={onTransportCreated} />);
    fireEvent.click(screen.getByRole("button", { name: "USB" }));
    view.unmount();
    await act(async () => finish(fakeTransport()));
    expect(onTransportCreated).not.toHaveBeenCalled();
  });
});
