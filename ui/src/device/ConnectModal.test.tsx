import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { LanguageProvider } from "../toolkit/i18n";
import { ConnectModal } from "./ConnectModal";
import { CommandAnswers, device, listingEntry, renderWithToasts } from "./testSupport/connectUi";
import type { TransportEntry } from "./transportEntries";

const backend = vi.hoisted(() => ({
  current: undefined as unknown as import("./testSupport/connectUi").CommandAnswers,
}));
vi.mock("../toolkit/ipc", () => ({
  invoke: (cmd: string) => backend.current.invoke(cmd),
  isInApp: () => true,
}));

// The rescue panel of a later feature; here it reports busy when the test asks it to.
const rescue = vi.hoisted(() => ({ busy: false }));
vi.mock("./BootloaderRepair", async () => {
  const { useEffect } = await import("react");
  return {
    BootloaderRepair: ({ onBusyChange }: { onBusyChange?: (busy: boolean) => void }) => {
      useEffect(() => onBusyChange?.(rescue.busy), [onBusyChange]);
      return null;
    },
  };
});

// jsdom has no modal dialogs; these follow what a browser does with the open attribute and the close event.
beforeAll(() => {
  HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
    this.setAttribute("open", "");
  };
  HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
    if (!this.open) return;
    this.removeAttribute("open");
    this.dispatchEvent(new Event("close"));
  };
});

beforeEach(() => {
  backend.current = new CommandAnswers();
  rescue.busy = false;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderModal(transports: TransportEntry[]) {
  const onClose = vi.fn();
  renderWithToasts(
    <LanguageProvider>
      <ConnectModal open transports={transports} onTransportCreated={vi.fn()} onClose={onClose} />
    </LanguageProvider>,
  );
  const dialog = document.querySelector("dialog")!;
  return { onClose, dialog };
}

const pressEscape = () => act(async () => void fireEvent.keyDown(document, { key: "Escape" }));
const pressBackdrop = (dialog: HTMLDialogElement) =>
  act(async () => void fireEvent.mouseDown(dialog, { clientX: 5000, clientY: 5000 }));

describe("ConnectModal", () => {
  it("shows the device list under the welcome title and closes on Escape", async () => {
    const { entry } = listingEntry(() => [device("/dev/ttyACM0")]);
    const { onClose, dialog } = renderModal([entry]);
    expect(dialog.open).toBe(true);
    expect(screen.getByRole("heading").textContent).toBe("欢迎使用 Lumivorne Studio");
    expect(await screen.findByRole("option", { name: "Studio 改键口（/dev/ttyACM0）" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "关闭" })).toBeTruthy();
    await pressEscape();
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it("closes on a press on the backdrop", async () => {
    const { entry } = listingEntry(() => []);
    const { onClose, dialog } = renderModal([entry]);
    await pressBackdrop(dialog);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });

  it("cannot be closed while the rescue panel is busy", async () => {
    rescue.busy = true;
    const { entry } = listingEntry(() => []);
    const { onClose, dialog } = renderModal([entry]);
    await act(async () => undefined);
    expect(screen.queryByRole("button", { name: "关闭" })).toBeNull();
    await pressEscape();
    await pressBackdrop(dialog);
    await new Promise((r) => setTimeout(r, 50));
    expect(dialog.open).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("offers the chooser buttons when no entry can list devices", async () => {
    renderModal([{ label: "USB", connect: vi.fn() }]);
    expect(screen.getByText("选择连接方式")).toBeTruthy();
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it("explains what to do when this browser offers no way to reach a keypad", () => {
    renderModal([]);
    const links = screen.getAllByRole("link").map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toEqual([
      ["Web Serial", "https://caniuse.com/web-serial"],
      ["Web Bluetooth", "https://caniuse.com/web-bluetooth"],
      ["下载桌面客户端", "/download"],
    ]);
    expect(screen.getByTestId("no-transports").textContent).toContain("当前浏览器不支持");
    expect(screen.getByText("改用支持这些功能的浏览器，例如 Chrome 或 Edge")).toBeTruthy();
  });
});
