import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CAPSULE_COMMANDS } from "../../floating";
import { MonitorControlsProvider } from "../../monitor";
import { FIRMWARE_MANIFEST_URL } from "../../toolkit/content";
import { LanguageProvider } from "../../toolkit/i18n";
import { installCssEscape } from "../../toolkit/testSupport/cssEscape";
import { installDialogStandIn } from "../../toolkit/testSupport/dialog";
import { ToastProvider } from "../../toolkit/toast";
import { AppHeader, type AppHeaderProps } from "./AppHeader";

const actions: Omit<AppHeaderProps, "connectedDeviceLabel" | "firmwareVersion"> = {
  onDisconnect: () => undefined,
  onResetSettings: async () => true,
  onOpenFirmwareUpdate: () => undefined,
  onOpenConnect: () => undefined,
  onShowLicenseNotice: () => undefined,
};

async function renderHeader(props: Partial<AppHeaderProps>) {
  await act(async () => {
    render(
      <ToastProvider>
        <LanguageProvider>
          <MonitorControlsProvider capsule={CAPSULE_COMMANDS}>
            <AppHeader {...actions} {...props} />
          </MonitorControlsProvider>
        </LanguageProvider>
      </ToastProvider>,
    );
  });
}

beforeAll(() => {
  installDialogStandIn();
  installCssEscape();
});
// Outside the desktop shell the manifests come from the store over fetch, the platform edge here: the
// store lists a newer firmware and no application manifest.
beforeEach(() => {
  localStorage.setItem("vantrel-studio-language", "en");
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string) =>
      url === FIRMWARE_MANIFEST_URL
        ? new Response(JSON.stringify({ version: "v1-fw-20250301", files: [] }))
        : new Response("", { status: 503 }),
    ),
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("AppHeader's update badge", () => {
  it("shows for a firmware update alone, and the firmware row's mark needs a keypad", async () => {
    await renderHeader({ connectedDeviceLabel: "Zarvi Q.1", firmwareVersion: "2.3.1" });
    await waitFor(() => expect(screen.queryByTestId("update-badge")).not.toBeNull());
    await act(async () => fireEvent.click(screen.getByTestId("update-badge")));
    await waitFor(() => expect(screen.getByTestId("options-menu-popover")).toBeTruthy());
    expect(screen.getByTestId("menu-firmwareUpdate").querySelector("[data-testid=update-mark]")).not.toBeNull();
    expect(screen.getByTestId("menu-clientUpdate").querySelector("[data-testid=update-mark]")).toBeNull();
  });

  it("without a keypad leaves the firmware row disabled and unmarked, and shows the connect button", async () => {
    await renderHeader({ firmwareVersion: "2.3.1" });
    await waitFor(() => expect(screen.queryByTestId("update-badge")).not.toBeNull());
    expect(screen.getByTestId("open-connect").textContent).toBe("Connect device");
    await act(async () => fireEvent.click(screen.getByTestId("options-menu")));
    const row = await waitFor(() => screen.getByTestId("menu-firmwareUpdate"));
    expect(row.getAttribute("aria-disabled")).toBe("true");
    expect(row.querySelector("[data-testid=update-mark]")).toBeNull();
    // Outside the desktop shell neither the capsule nor the monitor diagnostics are offered.
    expect(screen.queryByTestId("menu-monitorDiagExport")).toBeNull();
    expect(screen.queryByTestId("menu-floatingResetPosition")).toBeNull();
  });
});
