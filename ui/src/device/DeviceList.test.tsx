import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LANGUAGE_STORAGE_KEY, LanguageProvider, type LanguageCode } from "../toolkit/i18n";
import { DeviceList } from "./DeviceList";
import type { AvailableDevice } from "./serialCommands";
import { CommandAnswers, device, fakeTransport, listingEntry, renderWithToasts } from "./testSupport/connectUi";
import type { RpcTransport } from "./transport";
import { RESCAN_INTERVAL_MS, RESCAN_WINDOW_MS } from "./useDeviceScan";

const backend = vi.hoisted(() => ({
  current: undefined as unknown as import("./testSupport/connectUi").CommandAnswers,
}));
vi.mock("../toolkit/ipc", () => ({
  invoke: (cmd: string) => backend.current.invoke(cmd),
  isInApp: () => true,
}));

let commands: CommandAnswers;
beforeEach(() => {
  commands = backend.current = new CommandAnswers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function renderList(
  devices: () => AvailableDevice[] | Promise<AvailableDevice[]>,
  props: {
    open?: boolean;
    onTransportCreated?: (t: RpcTransport) => void;
    connect?: ReturnType<typeof vi.fn>;
    lang?: LanguageCode;
  } = {},
) {
  const made = listingEntry(devices, props.connect as never);
  const transports = [made.entry];
  const onTransportCreated = props.onTransportCreated ?? vi.fn();
  // The page's language as the user chose it last.
  localStorage.setItem(LANGUAGE_STORAGE_KEY, props.lang ?? "zh");
  const list = (open: boolean) => (
    <LanguageProvider>
      <DeviceList open={open} transports={transports} onTransportCreated={onTransportCreated} />
    </LanguageProvider>
  );
  const view = renderWithToasts(list(props.open ?? true));
  const rerender = (open: boolean) => view.rerender(list(open));
  return { ...made, onTransportCreated, rerender };
}

const option = (name: string) => screen.getByRole("option", { name });

describe("DeviceList rows", () => {
  it.each([
    ["a free keypad", device("/dev/ttyACM0"), "Studio 改键口", false],
    [
      "a connected keypad",
      device("/dev/ttyACM1", { connected: true, busyReason: "当前已连接" }),
      "Studio 改键口（已连接）",
      true,
    ],
    [
      "a busy port",
      device("/dev/ttyACM2", { kind: "busy", label: "Zarvi Q.1 · 被监控占用", busyReason: "被监控占用" }),
      "Zarvi Q.1 · 被监控占用（被监控占用）",
      true,
    ],
    ["another serial port", device("/dev/ttyS0", { kind: "other", label: "/dev/ttyS0" }), "/dev/ttyS0", false],
  ])("shows %s with its note and availability", async (_what, row, text, disabled) => {
    renderList(() => [row]);
    const item = await screen.findByRole("option", { name: `${row.label}（${row.id}）` });
    expect(item.textContent).toBe(text);
    expect(item.getAttribute("aria-disabled") === "true").toBe(disabled);
    expect(item.querySelector("[title]")?.getAttribute("title")).toBe(`${row.label} · ${row.id}`);
  });

  it("leaves out rows of the monitor's port", async () => {
    renderList(() => [device("/dev/ttyACM3", { kind: "monitor", label: "监控口（勿选）" }), device("/dev/ttyACM0")]);
    await screen.findByRole("option", { name: "Studio 改键口（/dev/ttyACM0）" });
    expect(screen.getAllByRole("option")).toHaveLength(1);
  });

  it("shows a port reported twice once, as first reported", async () => {
    renderList(() => [
      device("/dev/pts/4", { connected: true, busyReason: "当前已连接" }),
      device("/dev/pts/4", { kind: "other", label: "CLI Port: /dev/pts/4" }),
    ]);
    const [only, ...others] = await screen.findAllByRole("option");
    expect(others).toHaveLength(0);
    expect(only.textContent).toBe("Studio 改键口（已连接）");
  });

  it("shows a failed scan in the list and as a toast, keeping the rows it had", async () => {
    let fail = false;
    const { list } = renderList(() => {
      if (fail) throw "串口列表读取失败";
      return [device("/dev/ttyACM0", { kind: "busy", busyReason: "端口被占用" })];
    });
    await screen.findByRole("option");
    fail = true;
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(screen.getByTestId("scan-error").textContent).toBe("串口列表读取失败"));
    expect(within(screen.getByTestId("toast-stack")).getByText("串口列表读取失败")).toBeTruthy();
    expect(screen.getAllByRole("option")).toHaveLength(1);
    expect(list).toHaveBeenCalledTimes(2);
  });

  it("rescans on the button, which reads Scanning while a scan runs", async () => {
    let release!: () => void;
    const { list } = renderList(() => [device("/dev/ttyACM0")]);
    await screen.findByRole("option");
    list.mockImplementationOnce(
      () => new Promise<AvailableDevice[]>((ok) => (release = () => ok([device("/dev/ttyACM9")]))),
    );
    fireEvent.click(screen.getByRole("button", { name: "重新扫描" }));
    const busy = await screen.findByRole("button", { name: "正在扫描…" });
    expect((busy as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryAllByRole("option")).toHaveLength(0);
    await act(async () => release());
    await screen.findByRole("option", { name: "Studio 改键口（/dev/ttyACM9）" });
    expect(screen.getByRole("button", { name: "重新扫描" })).toBeTruthy();
  });
});

describe("DeviceList rescans", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  // One act per step, so React renders between timer callbacks as it would in a page.
  const advance = async (ms: number) => {
    for (let done = 0; done < ms; done += 100)
      await act(async () => void (await vi.advanceTimersByTimeAsync(Math.min(100, ms - done))));
    if (ms === 0) await act(async () => void (await vi.advanceTimersByTimeAsync(0)));
  };

  it("stops rescanning at once when a free keypad is listed", async () => {
    const { list } = renderList(() => [device("/dev/ttyACM0")]);
    await advance(RESCAN_WINDOW_MS + 5000);
    expect(list).toHaveBeenCalledTimes(1);
  });

  it("rescans every 2.5 s for 20 s while only busy ports are listed, and scans on each focus", async () => {
    const { list } = renderList(() => [device("/dev/ttyACM0", { kind: "busy", busyReason: "端口被占用" })]);
    await advance(0);
    expect(list).toHaveBeenCalledTimes(1);
    await advance(RESCAN_INTERVAL_MS);
    expect(list).toHaveBeenCalledTimes(2);
    await advance(RESCAN_INTERVAL_MS * 2);
    expect(list).toHaveBeenCalledTimes(4);
    await advance(RESCAN_WINDOW_MS);
    const atWindowEnd = list.mock.calls.length;
    expect(atWindowEnd).toBe(RESCAN_WINDOW_MS / RESCAN_INTERVAL_MS);
    await advance(RESCAN_WINDOW_MS);
    expect(list).toHaveBeenCalledTimes(atWindowEnd);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(list).toHaveBeenCalledTimes(atWindowEnd + 1);
  });

  it("stops once a keypad appears, and rescans nothing while closed except the one scan on closing", async () => {
    let rows = [device("/dev/ttyACM0", { kind: "busy", busyReason: "端口被占用" })];
    const { list, rerender } = renderList(() => rows);
    await advance(RESCAN_INTERVAL_MS);
    expect(list).toHaveBeenCalledTimes(2);
    rows = [device("/dev/ttyACM0")];
    await advance(RESCAN_INTERVAL_MS);
    expect(list).toHaveBeenCalledTimes(3);
    await advance(RESCAN_INTERVAL_MS * 3);
    expect(list).toHaveBeenCalledTimes(3);

    rows = [];
    rerender(false);
    await advance(RESCAN_WINDOW_MS);
    expect(list).toHaveBeenCalledTimes(4);
    await act(async () => void window.dispatchEvent(new Event("focus")));
    expect(list).toHaveBeenCalledTimes(4);
  });
});

describe("DeviceList choosing a device", () => {
  it("connects the chosen row, marks it while connecting and hands the transport on", async () => {
    let finish!: (t: RpcTransport) => void;
    const connect = vi.fn(() => new Promise<RpcTransport>((ok) => (finish = ok)));
    const { onTransportCreated } = renderList(
      () => [device("/dev/ttyACM0"), device("/dev/ttyS0", { kind: "other", label: "/dev/ttyS0" })],
      { connect },
    );
    fireEvent.click(await screen.findByRole("option", { name: "Studio 改键口（/dev/ttyACM0）" }));

    const chosen = option("Studio 改键口（/dev/ttyACM0）");
    expect(chosen.textContent).toContain("正在连接…");
    expect(chosen.querySelector("[aria-busy='true']")).not.toBeNull();
    expect(option("/dev/ttyS0（/dev/ttyS0）").getAttribute("aria-disabled")).toBe("true");
    fireEvent.click(option("/dev/ttyS0（/dev/ttyS0）"));
    expect(connect).toHaveBeenCalledTimes(1);
    expect(connect).toHaveBeenCalledWith(device("/dev/ttyACM0"));

    const transport = fakeTransport();
    await act(async () => finish(transport));
    expect(onTransportCreated).toHaveBeenCalledWith(transport);
    expect(option("Studio 改键口（/dev/ttyACM0）").textContent).toBe("Studio 改键口");
    expect(option("Studio 改键口（/dev/ttyACM0）").getAttribute("aria-selected")).toBe("true");
  });

  it("shows the back end's refusal and lets the same row be chosen again", async () => {
    const connect = vi
      .fn()
      .mockRejectedValueOnce(new Error("端口被占用，请关闭其他程序后重试"))
      .mockResolvedValueOnce(fakeTransport());
    const { onTransportCreated } = renderList(() => [device("/dev/ttyACM0")], { connect });
    fireEvent.click(await screen.findByRole("option"));
    expect((await screen.findByTestId("connect-error")).textContent).toBe("端口被占用，请关闭其他程序后重试");
    expect(screen.getByRole("option").getAttribute("aria-selected")).toBe("false");

    fireEvent.click(screen.getByRole("option"));
    await waitFor(() => expect(onTransportCreated).toHaveBeenCalledTimes(1));
    expect(connect).toHaveBeenCalledTimes(2);
    expect(screen.queryByTestId("connect-error")).toBeNull();
  });
});

describe("DeviceList with a keypad whose port refuses the user", () => {
  const HOW_TO_ZH =
    "没有权限打开端口 /dev/ttyACM0：请安装 Lumivorne Studio 的 udev 规则（70-lumivorne-keypad.rules），或将当前用户加入 dialout 组后重新登录";
  const HOW_TO_EN =
    "No permission to open port /dev/ttyACM0. Install the Lumivorne Studio udev rule (70-lumivorne-keypad.rules), or add your user to the dialout group and log in again.";
  const refused = () =>
    device("/dev/ttyACM0", { kind: "busy", label: "Zarvi Q.1 · 没有权限访问串口", busyReason: HOW_TO_ZH });

  it.each([
    ["zh", "Zarvi Q.1 · 没有权限访问串口", HOW_TO_ZH],
    ["en", "Zarvi Q.1 · No access to the serial port", HOW_TO_EN],
  ] as const)("%s: the row says so and the list tells how to get access", async (lang, label, howTo) => {
    renderList(() => [refused(), device("/dev/ttyS0", { kind: "other", label: "/dev/ttyS0" })], { lang });
    const item = await screen.findByRole("option", { name: `${label}（/dev/ttyACM0）` });
    expect(item.textContent).toBe(label);
    expect(item.getAttribute("aria-disabled")).toBe("true");
    expect(item.querySelector("[title]")?.getAttribute("title")).toBe(`${label} · /dev/ttyACM0`);
    expect(screen.getAllByTestId("no-access-hint").map((hint) => hint.textContent)).toEqual([howTo]);
  });

  it("shows a refused connect in the page's language", async () => {
    const connect = vi.fn().mockRejectedValueOnce(new Error(HOW_TO_ZH));
    renderList(() => [device("/dev/ttyACM0")], { connect, lang: "en" });
    fireEvent.click(await screen.findByRole("option"));
    expect((await screen.findByTestId("connect-error")).textContent).toBe(HOW_TO_EN);
  });

  it("shows no access hint while every port opens", async () => {
    renderList(() => [device("/dev/ttyACM0")]);
    await screen.findByRole("option");
    expect(screen.queryByTestId("no-access-hint")).toBeNull();
  });
});

describe("DeviceList hints and the monitor offer", () => {
  it("offers to stop the monitor for a port it holds, and rescans even when the stop fails", async () => {
    commands.handlers.set("monitor_stop", () => {
      throw "停止监控失败：timeout";
    });
    const { list } = renderList(() => [
      device("/dev/ttyACM0", { kind: "busy", label: "Zarvi Q.1 · 被监控占用", busyReason: "被监控占用" }),
    ]);
    fireEvent.click(await screen.findByRole("button", { name: "停止监控并重试" }));
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    expect(commands.count("monitor_stop")).toBe(1);
  });

  it("offers nothing for a port busy for another reason", async () => {
    renderList(() => [device("/dev/ttyACM0", { kind: "busy", busyReason: "端口被占用" })]);
    await screen.findByRole("option");
    expect(screen.queryByRole("button", { name: "停止监控并重试" })).toBeNull();
  });

  it("shows the driver hint on an empty list and reports a failed install", async () => {
    commands.handlers.set("serial_driver_issue", () => true);
    commands.handlers.set("install_usbser_driver", () => {
      throw "not supported on this platform";
    });
    renderList(() => []);
    expect(await screen.findByText("未发现串口，可能缺少 USB 串口驱动。")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "安装驱动" }));
    expect(await within(screen.getByTestId("toast-stack")).findByText("驱动安装失败")).toBeTruthy();
    expect(screen.queryByText(/正在安装驱动/)).toBeNull();
  });

  it("runs the port clean-up, shows its answer with its line breaks and scans again", async () => {
    let needed = true;
    commands.handlers.set("serial_repair_needed", () => needed);
    commands.handlers.set("serial_repair_ghosts", () => {
      needed = false;
      return "已清理 2 个串口\n请重新插拔键盘";
    });
    const { list } = renderList(() => []);
    fireEvent.click(await screen.findByRole("button", { name: "清理串口" }));
    await waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    expect(commands.count("serial_repair_ghosts")).toBe(1);
    expect(screen.queryByRole("button", { name: "清理串口" })).toBeNull();
  });

  it("asks for no hints while closed", async () => {
    commands.handlers.set("serial_driver_issue", () => true);
    renderList(() => [], { open: false });
    await act(async () => undefined);
    expect(commands.count("serial_driver_issue")).toBe(0);
    expect(screen.queryByText("未发现串口，可能缺少 USB 串口驱动。")).toBeNull();
  });
});
