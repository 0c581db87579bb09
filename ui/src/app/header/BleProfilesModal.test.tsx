import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Request } from "../../device";
import { answeringKeypad, connectionTo } from "../../device/testSupport/answeringKeypad";
import { LanguageProvider } from "../../toolkit/i18n";
import { installDialogStandIn } from "../../toolkit/testSupport/dialog";
import { BleProfilesModal } from "./BleProfilesModal";

const PROFILES = {
  activeIndex: 0,
  name1: "Mac",
  name2: "iPad",
  name3: "",
  name4: "",
  bondedMask: 0b0011,
  connectedMask: 0b0001,
};

/** A keypad holding four channel names that refuses the names of the channels in `refuse`. */
function keypadWithChannels(refuse: number[]) {
  const names = [PROFILES.name1, PROFILES.name2, PROFILES.name3, PROFILES.name4];
  const written: number[] = [];
  const keypad = answeringKeypad((request: Request) => {
    const core = request.core;
    if (core?.getBleProfiles)
      return {
        core: { getBleProfiles: { ...PROFILES, name1: names[0], name2: names[1], name3: names[2], name4: names[3] } },
      };
    if (core?.setBleProfileName) {
      const { index, name } = core.setBleProfileName;
      written.push(index);
      if (refuse.includes(index)) return { core: { setBleProfileName: false } };
      names[index] = name;
      return { core: { setBleProfileName: true } };
    }
    return "silent";
  });
  return { conn: connectionTo(keypad), names, written };
}

async function openWith(conn: ReturnType<typeof connectionTo>) {
  await act(async () => {
    render(
      <LanguageProvider>
        <BleProfilesModal open conn={conn} onClose={() => undefined} />
      </LanguageProvider>,
    );
  });
  await waitFor(() => expect(screen.getByLabelText("Channel 1")).toBeTruthy());
}

const type = (channel: number, name: string) =>
  fireEvent.change(screen.getByLabelText(`Channel ${channel}`), { target: { value: name } });
const errorText = () => screen.queryByRole("alert")?.textContent ?? null;

beforeAll(installDialogStandIn);
beforeEach(() => {
  localStorage.setItem("vantrel-studio-language", "en");
  vi.spyOn(console, "debug").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("BleProfilesModal saving", () => {
  it.each([
    ["channel 4 refused after channel 2 was written", [3], [1, 3], "Only some names were saved", "Two", "Four"],
    ["channel 2 refused, so channel 4 is never written", [1], [1], "Couldn't save", "Two", "Four"],
  ])("%s", async (_what, refuse, written, message, edit2, edit4) => {
    const keypad = keypadWithChannels(refuse);
    await openWith(keypad.conn);
    type(2, edit2);
    type(4, edit4);
    await act(async () => fireEvent.click(screen.getByTestId("ble-profiles-save")));
    await waitFor(() => expect(errorText()).not.toBeNull());
    expect(keypad.written).toEqual(written);
    expect(errorText()).toContain(message);
    // The edits stay for another try.
    expect((screen.getByLabelText("Channel 4") as HTMLInputElement).value).toBe(edit4);
  });

  it("refuses an invalid name before writing anything", async () => {
    const keypad = keypadWithChannels([]);
    await openWith(keypad.conn);
    type(1, "Phone");
    await act(async () => fireEvent.click(screen.getByTestId("ble-profiles-save")));
    expect(keypad.written).toEqual([]);
    expect(errorText()).toBe("Use at most 4 display cells; a Chinese character uses 2.");
  });
});
