import { expect, it } from "vitest";
import {
  harnessLabel,
  harnessLayerName,
  isHarnessId,
  isMonitorHarnessId,
  MONITOR_HARNESS_IDS,
  toHarnessMode,
} from "./harnesses";

it("lists the six monitorable agents in order", () => {
  expect(MONITOR_HARNESS_IDS).toEqual(["codex", "workbuddy", "claude", "zcode", "trae", "deepseek"]);
});

it.each([
  ["codex", true, true, "Codex", "Codex"],
  ["workbuddy", true, true, "Work Buddy", "WorkBuddy"],
  ["qwen", false, true, "千问", "千问"],
  ["other", false, false, "other", "other"],
  ["", false, false, "", ""],
])("%s", (id, monitorable, known, label, layerName) => {
  expect(isMonitorHarnessId(id)).toBe(monitorable);
  expect(isHarnessId(id)).toBe(known);
  expect(harnessLabel(id)).toBe(label);
  expect(harnessLayerName(id)).toBe(layerName);
});

it.each([
  ["auto", "auto"],
  ["off", "off"],
  ["qwen", "codex"],
  [undefined, "codex"],
])("mode %s", (text, mode) => {
  expect(toHarnessMode(text)).toBe(mode);
});
