import { afterEach, describe, expect, it, vi } from "vitest";
import { availableTransports } from "./transportEntries";

const shell = vi.hoisted(() => ({ inApp: false }));
vi.mock("../toolkit/ipc", () => ({ invoke: vi.fn(), listen: vi.fn(), isInApp: () => shell.inApp }));

afterEach(() => {
  shell.inApp = false;
  vi.unstubAllGlobals();
});

describe("availableTransports", () => {
  it.each([
    ["inside the desktop shell", true, false, [["有线.改键口", "pick_and_connect"]]],
    ["inside the shell even where Web Serial exists", true, true, [["有线.改键口", "pick_and_connect"]]],
    ["in a browser with Web Serial", false, true, [["USB", "connect"]]],
    ["in a browser without it", false, false, []],
  ])("%s", (_where, inApp, webSerial, expected) => {
    shell.inApp = inApp;
    vi.stubGlobal("navigator", webSerial ? { serial: { requestPort: vi.fn() } } : {});
    const entries = availableTransports().map((e) => [
      e.label,
      e.pick_and_connect ? "pick_and_connect" : e.connect ? "connect" : "none",
    ]);
    expect(entries).toEqual(expected);
  });
});
