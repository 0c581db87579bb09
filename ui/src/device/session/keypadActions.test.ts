import { describe, expect, it, vi } from "vitest";
import type { DeepPartial, RequestResponse } from "../generated/studio";
import { lookup, type Translate } from "../../toolkit/i18n";
import { discardChanges, resetSettings, saveChanges } from "./keypadActions";
import { answeringKeypad, connectionTo, type Answerer } from "../testSupport/answeringKeypad";
import { installQuietFakeTimers } from "../testSupport/quietFakeTimers";

const t: Translate = (key) => lookup("en", key);

installQuietFakeTimers();

function keypadAnswering(save: DeepPartial<RequestResponse> | "silent", pending = false): Answerer {
  return (request) => {
    if (request.keymap?.saveChanges) return save;
    if (request.keymap?.checkUnsavedChanges) return { keymap: { checkUnsavedChanges: pending } };
    if (request.keymap?.discardChanges) return { keymap: { discardChanges: true } };
    return "silent";
  };
}

describe("saveChanges", () => {
  it.each([
    [
      "an error code",
      { keymap: { saveChanges: { err: 3 } } },
      false,
      ["error", t("keymapSaveFailedCode").replace("{code}", "3")],
    ],
    [
      "no save answer",
      { core: { resetSettings: true } },
      false,
      ["error", t("keymapSaveFailedCode").replace("{code}", "unknown")],
    ],
    [
      "ok with changes still pending",
      { keymap: { saveChanges: { ok: true } } },
      true,
      ["error", t("keymapSaveNotPersisted")],
    ],
    ["ok", { keymap: { saveChanges: { ok: true } } }, false, ["success", t("keymapSaveOk")]],
    ["a meta error", { meta: { simpleError: 2 } }, false, ["error", "Save failed: MetaError: Meta error: 2"]],
  ] as const)("answered with %s", async (_what, answer, pending, [kind, text]) => {
    const toast = vi.fn();
    const conn = connectionTo(answeringKeypad(keypadAnswering(answer as DeepPartial<RequestResponse>, pending)));
    const saved = saveChanges(conn, t, toast);
    await vi.advanceTimersByTimeAsync(10);
    await expect(saved).resolves.toBe(kind === "success");
    expect(toast).toHaveBeenCalledExactlyOnceWith(text, kind);
  });

  it("does nothing without a connection", async () => {
    const toast = vi.fn();
    await expect(saveChanges(null, t, toast)).resolves.toBe(false);
    expect(toast).not.toHaveBeenCalled();
  });
});

describe("discardChanges", () => {
  it("asks first and sends nothing when the user declines", async () => {
    const keypad = answeringKeypad(keypadAnswering("silent"));
    const conn = connectionTo(keypad);
    const confirm = vi.fn(() => false);
    await expect(discardChanges(conn, t, confirm)).resolves.toBe(false);
    expect(confirm).toHaveBeenCalledWith(t("discardConfirm"));
    await vi.advanceTimersByTimeAsync(10);
    expect(keypad.requests).toEqual([]);
  });

  it("discards after confirmation", async () => {
    const keypad = answeringKeypad(keypadAnswering("silent"));
    const discarded = discardChanges(connectionTo(keypad), t, () => true);
    await vi.advanceTimersByTimeAsync(10);
    await expect(discarded).resolves.toBe(true);
    expect(keypad.requests[0].keymap?.discardChanges).toBe(true);
  });
});

describe("resetSettings", () => {
  it.each([
    ["true", { core: { resetSettings: true } }, 10, ["success", t("settingsResetDone")]],
    ["false", { core: { resetSettings: false } }, 10, ["error", t("settingsResetFailed")]],
    ["a meta error", { meta: { simpleError: 1 } }, 10, ["error", `${t("settingsResetFailed")}：Meta error: 1`]],
    ["nothing within 30 s", "silent", 30000, ["error", t("settingsResetSlow")]],
  ] as const)("answered with %s", async (_what, answer, wait, [kind, text]) => {
    const toast = vi.fn();
    const keypad = answeringKeypad(() => answer as DeepPartial<RequestResponse> | "silent");
    const done = resetSettings(connectionTo(keypad), t, toast);
    await vi.advanceTimersByTimeAsync(wait - 1);
    if (wait > 10) expect(toast).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await expect(done).resolves.toBe(kind === "success");
    expect(toast).toHaveBeenCalledExactlyOnceWith(text, kind);
  });

  it("reports a missing connection", async () => {
    const toast = vi.fn();
    await expect(resetSettings(null, t, toast)).resolves.toBe(false);
    expect(toast).toHaveBeenCalledWith(t("settingsResetFailed"), "error");
  });
});
