// The one-line state of the monitor under the sidebar's title.
import { harnessLabel } from "./harnesses";
import type { MonitorControls } from "./MonitorControlsProvider";

export const MONITOR_PROGRESS_KEYS: Record<string, string> = {
  checking: "monitorChecking",
  new_version: "monitorNewVersion",
  downloading: "monitorDownloading",
  replacing: "monitorReplacing",
  starting: "monitorStarting",
  check_failed_use_local: "monitorCheckFailedUseLocal",
};

type StatusInputs = Pick<
  MonitorControls,
  "monitorState" | "monitorMode" | "monitorBusyAction" | "monitorProgress" | "liveHarness" | "liveLayer"
>;

export function monitorStatusLine(c: StatusInputs, t: (key: string) => string): string {
  if (c.monitorState === "busy") {
    if (c.monitorBusyAction === "stop") return t("monitorStopping");
    return t((c.monitorProgress && MONITOR_PROGRESS_KEYS[c.monitorProgress]) || "monitorChecking");
  }
  if (c.monitorState !== "on") return t("monitorOff");
  switch (c.monitorMode) {
    case "auto": {
      let line = t("harnessModeAuto");
      if (c.liveHarness) line += ` · ${harnessLabel(c.liveHarness)}`;
      if (c.liveLayer !== undefined) line += ` · L${c.liveLayer}`;
      return line;
    }
    case "codex":
      return t("monitorOn");
    case "off":
      return t("monitorOff");
    default:
      return harnessLabel(c.monitorMode);
  }
}
