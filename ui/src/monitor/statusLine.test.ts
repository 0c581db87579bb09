import { expect, it } from "vitest";
import { monitorStatusLine } from "./statusLine";

const t = (key: string) => `[${key}]`;
const base = {
  monitorState: "on",
  monitorMode: "codex",
  monitorBusyAction: null,
  monitorProgress: null,
  liveHarness: "",
  liveLayer: undefined,
} as const;

it.each([
  [
    "on in auto following trae on layer 3",
    { monitorMode: "auto", liveHarness: "trae", liveLayer: 3 },
    "[harnessModeAuto] · Trae · L3",
  ],
  ["on in auto following nobody", { monitorMode: "auto" }, "[harnessModeAuto]"],
  ["on in codex", {}, "[monitorOn]"],
  ["on in claude", { monitorMode: "claude" }, "Claude"],
  ["on in off", { monitorMode: "off" }, "[monitorOff]"],
  ["off", { monitorState: "off", monitorMode: "claude" }, "[monitorOff]"],
  ["busy stopping", { monitorState: "busy", monitorBusyAction: "stop" }, "[monitorStopping]"],
  [
    "busy downloading",
    { monitorState: "busy", monitorBusyAction: "start", monitorProgress: "downloading" },
    "[monitorDownloading]",
  ],
  [
    "busy with an unknown progress",
    { monitorState: "busy", monitorBusyAction: "start", monitorProgress: "odd" },
    "[monitorChecking]",
  ],
  ["busy without progress", { monitorState: "busy", monitorBusyAction: "start" }, "[monitorChecking]"],
] as const)("%s", (_name, over, line) => {
  expect(monitorStatusLine({ ...base, ...over }, t)).toBe(line);
});
