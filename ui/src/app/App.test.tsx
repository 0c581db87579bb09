import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { core_LockState, FIRST_RECONNECT_DELAY_MS, type Request, type RpcTransport } from "../device";
import type { FakeKeypad } from "../device/testSupport/fakeKeypad";
import { answeringKeypad, deviceInfo } from "../device/testSupport/answeringKeypad";
import { installCssEscape } from "../toolkit/testSupport/cssEscape";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";

// The connect dialog offers one entry whose chooser hands out the next fake keypad.
const keypads: FakeKeypad[] = [];
let nextKeypad: () => FakeKeypad;
vi.mock("../device/session/transports", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../device/session/transports")>()),
  TRANSPORTS: [
    {
      label: "Fake USB",
      connect: async (): Promise<RpcTransport> => {
        const keypad = nextKeypad();
        keypads.push(keypad);
        return keypad.transport;
      },
    },
  ],
}));

const { App } = await import("./App");
const { LanguageProvider } = await import("../toolkit/i18n");
const { ToastProvider } = await import("../toolkit/toast");

const LOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_LOCKED;
const UNLOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;

function keypadAnswering(over: { version?: string; locked?: boolean } = {}) {
  return () =>
    answeringKeypad((request: Request) => {
      if (request.core?.getDeviceInfo) return deviceInfo({ version: over.version ?? "2.3.1" });
      if (request.core?.getLockState) return { core: { getLockState: over.locked ? LOCKED : UNLOCKED } };
      return "silent";
    });
}

const toastTexts = () =>
  [...document.querySelectorAll('[data-testid="toast-stack"] > *')].map((el) => el.textContent ?? "");
const dialogOpen = (testId: string) => screen.queryByTestId(testId)?.closest("dialog")?.hasAttribute("open") ?? false;

async function renderApp(props: Parameters<typeof App>[0] = {}) {
  localStorage.setItem("vantrel-studio-language", "en");
  await act(async () => {
    render(
      <ToastProvider>
        <LanguageProvider>
          <App {...props} />
        </LanguageProvider>
      </ToastProvider>,
    );
  });
}

async function openKeypadMenu() {
  await act(async () => fireEvent.click(screen.getByTestId("keypad-menu")));
  await waitFor(() => expect(screen.getByTestId("keypad-menu-popover")).toBeTruthy());
}

async function disconnectFromTheMenu() {
  await openKeypadMenu();
  await act(async () => fireEvent.click(screen.getByTestId("disconnect")));
}

async function connectThroughTheDialog() {
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Fake USB" })));
  await waitFor(() => expect(screen.getByTestId("device-label").textContent).toBe("Zarvi Q.1"));
}

beforeAll(() => {
  installDialogStandIn();
  installCssEscape();
});
// Outside the desktop shell the firmware manifest comes from the store over fetch, the platform edge here.
let manifestVersion: string | null;
beforeEach(() => {
  for (const level of ["debug", "error", "warn"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  keypads.length = 0;
  localStorage.clear();
  manifestVersion = null;
  vi.stubGlobal(
    "fetch",
    vi.fn(async () =>
      manifestVersion === null
        ? new Response("", { status: 503 })
        : new Response(JSON.stringify({ version: manifestVersion, files: [] }), { status: 200 }),
    ),
  );
});
afterEach(() => {
  vi.useRealTimers();
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Each test renders the whole frame with the keymap editor, which a busy machine draws slowly.
describe("App", { timeout: 20_000 }, () => {
  it("connects from the dialog, shows the keypad and remembers its firmware", async () => {
    nextKeypad = keypadAnswering();
    await renderApp();
    expect(screen.getByRole("button", { name: "Fake USB" }).closest("dialog")?.hasAttribute("open")).toBe(true);
    await connectThroughTheDialog();
    await openKeypadMenu();
    expect(screen.getByTestId("firmware-version").textContent).toBe("2.3.1");
    expect(screen.getByTestId("battery").textContent).toBe("Battery: 80%");
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.3.1");
    await waitFor(() => expect(keypads[0].requests.some((r) => r.core?.getLockState)).toBe(true));
    expect(toastTexts()).toEqual([]);
  });

  it.each([
    ["a newer firmware", "v1-fw-20250301", true],
    ["the same firmware", "2.3.1", false],
    ["no manifest", null, false],
  ])("opens the firmware update dialog by itself for %s in the manifest", async (_what, latest, opens) => {
    manifestVersion = latest;
    nextKeypad = keypadAnswering({ version: "2.3.1" });
    await renderApp();
    await connectThroughTheDialog();
    await waitFor(() => expect(fetch).toHaveBeenCalled());
    if (opens) {
      await waitFor(() => expect(dialogOpen("firmware-update-modal")).toBe(true));
    } else {
      await new Promise((r) => setTimeout(r, 50));
      expect(dialogOpen("firmware-update-modal")).toBe(false);
    }
  });

  it("opens no firmware dialog when the keypad was disconnected while the manifest was fetched", async () => {
    let answerManifest!: () => void;
    const manifest = new Response(JSON.stringify({ version: "v1-fw-20250301", files: [] }));
    const held = new Promise<Response>((resolve) => {
      answerManifest = () => resolve(manifest);
    });
    vi.stubGlobal(
      "fetch",
      vi.fn(() => held),
    );
    nextKeypad = keypadAnswering({ version: "2.3.1" });
    await renderApp();
    await connectThroughTheDialog();
    await waitFor(() => expect(fetch).toHaveBeenCalled());
    await disconnectFromTheMenu();
    await act(async () => answerManifest());
    await new Promise((r) => setTimeout(r, 50));
    expect(dialogOpen("firmware-update-modal")).toBe(false);
  });

  it("shows the sticky restart hint once when a known keypad reports another firmware", async () => {
    localStorage.setItem("lv.lastFw.0aff", "2.2.0");
    nextKeypad = keypadAnswering({ version: "2.3.1" });
    await renderApp();
    await connectThroughTheDialog();
    await waitFor(() => expect(toastTexts()).toHaveLength(1));
    expect(toastTexts()[0]).toContain("The keyboard's firmware changed");
    expect(localStorage.getItem("lv.lastFw.0aff")).toBe("2.3.1");
  });

  it("stands the unlock dialog while the keypad is locked and drops it on the unlocked notification", async () => {
    nextKeypad = keypadAnswering({ locked: true });
    await renderApp();
    await connectThroughTheDialog();
    await waitFor(() => expect(dialogOpen("unlock-modal")).toBe(true));
    await act(async () => keypads[0].notify({ core: { lockStateChanged: UNLOCKED } }));
    await waitFor(() => expect(dialogOpen("unlock-modal")).toBe(false));
  });

  it("after a user disconnect closes the port and offers the dialog again", async () => {
    nextKeypad = keypadAnswering();
    await renderApp();
    await connectThroughTheDialog();
    await disconnectFromTheMenu();
    expect(screen.queryByTestId("device-label")).toBeNull();
    await waitFor(() => expect(keypads[0].transport.abortController.signal.aborted).toBe(true));
    expect(screen.getByRole("button", { name: "Fake USB" }).closest("dialog")?.hasAttribute("open")).toBe(true);
  });

  it("after a loss in the desktop shell starts reconnecting and says so", async () => {
    nextKeypad = keypadAnswering();
    const open = vi.fn(async () => Promise.reject(new Error("gone")));
    await renderApp({
      reconnectPlatform: {
        inApp: true,
        disabled: false,
        listDevices: async () => [],
        lastPort: async () => "/dev/ttyACM0",
        open,
      },
    });
    await connectThroughTheDialog();
    // The first attempt waits out a delay: on a virtual clock, so a busy machine cannot outrun the check.
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await act(async () => keypads[0].end());
    await waitFor(() => expect(screen.queryByTestId("device-label")).toBeNull());
    expect(open).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(FIRST_RECONNECT_DELAY_MS));
    await waitFor(() => expect(toastTexts()).toContain("Connection lost. Reconnecting…"));
    expect(open).toHaveBeenCalledWith({ id: "/dev/ttyACM0", label: "USB" });
  });

  it("with a macOS user agent only asks for a manual reconnect", async () => {
    nextKeypad = keypadAnswering();
    const open = vi.fn();
    await renderApp({
      reconnectPlatform: { inApp: true, disabled: true, listDevices: async () => [], lastPort: async () => null, open },
    });
    await connectThroughTheDialog();
    await act(async () => keypads[0].end());
    await waitFor(() => expect(toastTexts()).toContain("Connection lost. Reconnect from the device list."));
    await new Promise((r) => setTimeout(r, 1700));
    expect(open).not.toHaveBeenCalled();
  });
});
