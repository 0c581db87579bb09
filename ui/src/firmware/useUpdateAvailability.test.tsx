import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_MANIFEST_URL, FIRMWARE_MANIFEST_URL } from "../toolkit/content";
import { fakeNetwork, resetFakeNetwork } from "../toolkit/testSupport/fakeNetwork";
import { useUpdateAvailability } from "./useUpdateAvailability";

let errors: unknown[][];
beforeEach(() => {
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void errors.push(args));
});
afterEach(() => {
  resetFakeNetwork();
  vi.restoreAllMocks();
});

function inApp(appManifest: unknown, firmwareManifest: unknown, version: string | Error = "1.1.5") {
  const reply = (v: unknown) => () => {
    if (v instanceof Error) throw v;
    return typeof v === "string" ? v : JSON.stringify(v);
  };
  return fakeNetwork({
    inApp: true,
    commands: {
      fetch_app_manifest: reply(appManifest),
      fetch_firmware_manifest: reply(firmwareManifest),
      "plugin:app|version": () => {
        if (version instanceof Error) throw version;
        return version;
      },
    },
  });
}

async function settle(hook: { current: ReturnType<typeof useUpdateAvailability> }) {
  await act(async () => {
    await hook.current.refresh();
  });
}

describe("useUpdateAvailability", () => {
  it.each([
    [
      "a newer app and firmware",
      { app_version: "1.1.6" },
      { version: "fw-20250301" },
      "1.1.5",
      "fw-20250215",
      true,
      true,
    ],
    [
      "the same app version",
      { app_version: "1.1.5" },
      { version: "fw-20250215" },
      "1.1.5",
      "fw-20250215",
      false,
      false,
    ],
    ["an older app", { version: "1.1.4" }, { version: "fw-20250101" }, "1.1.5", "fw-20250215", false, false],
    ["an equal but differently written app version", { version: "v1.1.5" }, {}, "1.1.5", undefined, false, false],
    ["no usable semver", { app_version: "beta", version: "spring" }, {}, "1.1.5", "unknown", false, false],
    ["a failed version query counts as 0.0.0", { app_version: "0.0.1" }, {}, new Error("denied"), null, true, false],
  ])("%s", async (_, app, firmware, version, firmwareVersion, client, fw) => {
    inApp(app, firmware, version);
    const { result } = renderHook(() => useUpdateAvailability(firmwareVersion));
    await settle(result);
    expect(result.current.clientUpdate).toBe(client);
    expect(result.current.firmwareUpdate).toBe(fw);
  });

  it("does not read the firmware manifest without a known firmware version", async () => {
    const net = inApp({ app_version: "1.1.6" }, { version: "fw-20250301" });
    const { result } = renderHook(() => useUpdateAvailability("unknown"));
    await settle(result);
    expect(net.commandArgs.fetch_firmware_manifest).toBeUndefined();
  });

  it("clears a flag when its check fails, and logs it", async () => {
    inApp(new Error("Manifest signature verification failed"), '{"files":[]}');
    const { result } = renderHook(() => useUpdateAvailability("fw-20250101"));
    await settle(result);
    expect(result.current.clientUpdate).toBe(false);
    expect(result.current.firmwareUpdate).toBe(false);
    expect(errors.map((e) => e[0])).toEqual(
      expect.arrayContaining(["Client update check failed", "Firmware update check failed"]),
    );
  });

  it("checks again when the firmware version changes", async () => {
    inApp({ app_version: "1.1.5" }, { version: "fw-20250301" });
    const { result, rerender } = renderHook(({ v }) => useUpdateAvailability(v), {
      initialProps: { v: "fw-20250301" },
    });
    await settle(result);
    expect(result.current.firmwareUpdate).toBe(false);
    rerender({ v: "fw-20250201" });
    await waitFor(() => expect(result.current.firmwareUpdate).toBe(true));
  });

  it("reads the store addresses in a plain browser", async () => {
    const net = fakeNetwork({
      inApp: false,
      urls: {
        [APP_MANIFEST_URL]: { body: { app_version: "9.0.0" } },
        [FIRMWARE_MANIFEST_URL]: { body: { version: "fw-20990101" } },
      },
    });
    const { result } = renderHook(() => useUpdateAvailability("fw-20250101"));
    await settle(result);
    expect(result.current.clientUpdate).toBe(true);
    expect(result.current.firmwareUpdate).toBe(true);
    expect(net.requests).toEqual(expect.arrayContaining([APP_MANIFEST_URL, FIRMWARE_MANIFEST_URL]));
    expect(net.requests.every((u) => !u.startsWith("command:"))).toBe(true);
  });
});
