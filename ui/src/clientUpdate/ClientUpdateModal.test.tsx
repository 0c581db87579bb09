import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeNetwork, resetFakeNetwork, type FakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { APP_MANIFEST_URL } from "../toolkit/content";
import { lookup } from "../toolkit/i18n";
import { installDialogStandIn } from "../toolkit/testSupport/dialog";
import { ClientUpdateModal } from "./ClientUpdateModal";

const text = (key: string) => lookup("zh", key);
const WINDOWS_UA = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
const MAC_UA = "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15";
const LINUX_UA = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15";
const HASH = "ab".repeat(32);

beforeAll(installDialogStandIn);

let errors: unknown[][];
let progressHandlers: Array<(payload: unknown) => void>;
beforeEach(() => {
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void errors.push(args));
});
afterEach(() => {
  cleanup();
  resetFakeNetwork();
  vi.restoreAllMocks();
});

function userAgent(ua: string) {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(ua);
}

/** The shell with the given manifest; the download answers when the test says so. */
function shell(manifest: unknown, download?: () => Promise<string>): FakeNetwork {
  const net = fakeNetwork({
    inApp: true,
    commands: {
      fetch_app_manifest: () => JSON.stringify(manifest),
      "plugin:app|version": () => "1.1.5",
      "plugin:event|listen": () => null,
      "plugin:event|unlisten": () => null,
      client_download_installer: () => (download ? download() : Promise.reject(new Error("unexpected"))),
    },
  });
  progressHandlers = [];
  window.__LV_IPC__!.on = (event, handler) => {
    if (event === "client_download_progress") progressHandlers.push(handler);
    return () => undefined;
  };
  return net;
}

function progress(percent: number | null) {
  act(() => {
    for (const h of progressHandlers)
      h({ downloaded: 1, total: percent === null ? null : 100, percent, filename: "x" });
  });
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const modalText = () => screen.getByTestId("client-update-modal").textContent ?? "";

describe("ClientUpdateModal", () => {
  it("says the version is current when the manifest lists the same one", async () => {
    userAgent(WINDOWS_UA);
    shell({ version: "1.1.5", app_version: "1.1.5" });
    render(<ClientUpdateModal open onClose={() => undefined} />);
    expect(screen.getByText(text("clientUpdateChecking"))).toBeTruthy();
    await screen.findByText(text("clientUpdateUpToDate"));
    expect(screen.getByTestId("client-current-version").textContent).toBe("1.1.5");
    expect(screen.queryByTestId("client-download")).toBeNull();
  });

  it("offers no download when this platform has no installer, and shows the release notes", async () => {
    userAgent(WINDOWS_UA);
    shell({ version: "2025.3", app_version: "1.2.0", notes: "Faster\nCalmer", platforms: { macos: { files: [] } } });
    render(<ClientUpdateModal open onClose={() => undefined} />);
    await screen.findByText(text("clientUpdateAvailable"));
    expect(modalText()).toContain(text("clientUpdateNoAsset"));
    expect(screen.getByTestId("client-latest-version").textContent).toBe("1.2.0(2025.3)");
    expect(screen.getByTestId("client-release-notes").textContent).toBe("Faster\nCalmer");
  });

  it("on Linux shows its warning and offers no download", async () => {
    userAgent(LINUX_UA);
    const net = shell({ app_version: "1.2.0", platforms: { linux: { files: [{ name: "a.dmg", sha256: HASH }] } } });
    render(<ClientUpdateModal open onClose={() => undefined} />);
    await screen.findByText(text("clientUpdateLinuxEol"));
    expect(screen.queryByTestId("client-download")).toBeNull();
    expect(net.commandArgs.client_download_installer).toBeUndefined();
  });

  it("downloads the macOS installer listed under mac, its percent on the button following the progress events", async () => {
    userAgent(MAC_UA);
    const answer = deferred<string>();
    const net = shell(
      {
        app_version: "1.2.0",
        platforms: { mac: { files: [{ name: "v1.2.0/Lumivorne.dmg", sha256: HASH, url: "https://d.example/L.dmg" }] } },
      },
      () => answer.promise,
    );
    render(<ClientUpdateModal open onClose={() => undefined} />);
    const button = await screen.findByTestId("client-download");
    expect(button.textContent).toBe(text("clientUpdateDownloadMac"));
    expect(screen.getByRole("link", { name: text("clientOpenInBrowser") }).getAttribute("href")).toBe(
      "https://d.example/L.dmg",
    );

    fireEvent.click(button);
    await waitFor(() => expect(net.commandArgs.client_download_installer).toHaveLength(1));
    expect(net.commandArgs.client_download_installer[0]).toEqual({
      platform: "macos",
      filename: "v1.2.0/Lumivorne.dmg",
      sha256: HASH,
    });
    expect(button.textContent).toBe(`${text("clientDownloading")} 0%`);
    expect((button as HTMLButtonElement).disabled).toBe(true);
    progress(42);
    expect(button.textContent).toBe(`${text("clientDownloading")} 42%`);
    // The percent on the button is all the progress there is.
    expect(screen.queryByRole("progressbar")).toBeNull();
    progress(null);
    expect(button.textContent).toBe(`${text("clientDownloading")} 42%`);

    await act(async () => answer.resolve("/home/u/Downloads/Lumivorne.dmg"));
    expect(screen.getByTestId("client-download-outcome").textContent).toBe(
      `${text("clientDownloadDone")} /home/u/Downloads/Lumivorne.dmg`,
    );
    progress(7);
    expect(screen.getByTestId("client-download-outcome").textContent).toContain("Lumivorne.dmg");
    expect(button.textContent).toBe(text("clientUpdateDownloadMac"));
  });

  it("shows the back end's text when the download fails, and late events do not change it", async () => {
    userAgent(WINDOWS_UA);
    const answer = deferred<string>();
    shell(
      {
        app_version: "1.2.0",
        platforms: {
          windows: {
            files: [
              { name: "Setup.msi", sha256: HASH },
              { name: "Setup.exe", sha256: HASH },
            ],
          },
        },
      },
      () => answer.promise,
    );
    render(<ClientUpdateModal open onClose={() => undefined} />);
    const button = await screen.findByTestId("client-download");
    expect(button.textContent).toBe(text("clientUpdateDownloadWindows"));
    fireEvent.click(button);
    await waitFor(() => expect(button.textContent).toBe(`${text("clientDownloading")} 0%`));
    await act(async () => answer.reject(new Error("文件校验失败（SHA-256 不一致），请重试")));
    const outcome = screen.getByTestId("client-download-outcome");
    expect(outcome.textContent).toBe(`${text("clientDownloadFailed")} 文件校验失败（SHA-256 不一致），请重试`);
    progress(90);
    expect(outcome.textContent).toBe(`${text("clientDownloadFailed")} 文件校验失败（SHA-256 不一致），请重试`);
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });

  it("refuses an installer without a full SHA-256 before any request", async () => {
    userAgent(WINDOWS_UA);
    const net = shell({
      app_version: "1.2.0",
      platforms: { windows: { files: [{ name: "Setup.exe", sha256: "a".repeat(40) }] } },
    });
    render(<ClientUpdateModal open onClose={() => undefined} />);
    fireEvent.click(await screen.findByTestId("client-download"));
    await waitFor(() =>
      expect(screen.getByTestId("client-download-outcome").textContent).toBe(
        `${text("clientDownloadFailed")} 缺少有效的安装包 SHA-256`,
      ),
    );
    expect(net.commandArgs.client_download_installer).toBeUndefined();
  });

  it("shows the check's failure, logs it, and checks again on the next opening", async () => {
    userAgent(WINDOWS_UA);
    let manifest: unknown = "not json";
    const net = fakeNetwork({
      inApp: true,
      commands: {
        fetch_app_manifest: () => (typeof manifest === "string" ? manifest : JSON.stringify(manifest)),
        "plugin:app|version": () => "1.1.5",
        "plugin:event|listen": () => null,
      },
    });
    const view = render(<ClientUpdateModal open onClose={() => undefined} />);
    await screen.findByText(text("clientUpdateCheckFailed"));
    expect(errors.map((e) => e[0])).toContain("Failed to check client update");

    manifest = { app_version: "1.1.5" };
    view.rerender(<ClientUpdateModal open={false} onClose={() => undefined} />);
    view.rerender(<ClientUpdateModal open onClose={() => undefined} />);
    await screen.findByText(text("clientUpdateUpToDate"));
    expect(net.requests.filter((r) => r.endsWith("fetch_app_manifest"))).toHaveLength(2);
  });

  it("in a plain browser reads the store's manifest and the package version", async () => {
    userAgent(WINDOWS_UA);
    const net = fakeNetwork({ inApp: false, urls: { [APP_MANIFEST_URL]: { body: { app_version: "0.0.1" } } } });
    render(<ClientUpdateModal open onClose={() => undefined} />);
    await screen.findByText(text("clientUpdateUpToDate"));
    expect(screen.getByTestId("client-current-version").textContent).toBe("1.1.5");
    expect(net.requests).toEqual([APP_MANIFEST_URL]);
  });
});
