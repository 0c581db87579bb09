// Readers of the monitor program's HTTP service, and the normalising of its answers: whatever it sends,
// the page gets values of the documented shapes.
import { isInApp } from "../toolkit/ipc";
import { MONITOR_HARNESS_IDS } from "./harnesses";
import { monitorPushMapping, type LayerHarnessMap } from "./monitorCommands";

export const MONITOR_HTTP_BASE = "http://127.0.0.1:9753";
/** Pause between the end of one live read and the start of the next. */
export const LIVE_POLL_MS = 3000;

/** 0 idle, 1 running, 2 done, 3 offline, 4 none. */
export type TaskState = number;

export interface MonitorTask {
  id?: string;
  title?: string;
  project?: string;
  activity?: string;
  updated?: string;
}

export interface SourceHealth {
  ok: boolean;
  error: string;
}

export interface MonitorLiveData {
  mode: string;
  harness: string;
  harnessLabel: string;
  layer?: number;
  mapped: boolean;
  states: TaskState[];
  win: number;
  tokensToday: Record<string, number>;
  tokensTodayTotal: number;
  tokensTodayNew: Record<string, number>;
  tokensTodayNewTotal: number;
  banner: string;
  sources: Record<string, SourceHealth>;
  updated?: string;
  tasks: (MonitorTask | null)[];
}

/** Day text -> agent id -> tokens. */
export type DailyHistory = Record<string, Record<string, number>>;

export function emptyLive(): MonitorLiveData {
  return {
    mode: "off",
    harness: "",
    harnessLabel: "",
    mapped: true,
    states: [3, 3, 3, 3],
    win: 4,
    tokensToday: {},
    tokensTodayTotal: 0,
    tokensTodayNew: {},
    tokensTodayNewTotal: 0,
    banner: "",
    sources: {},
    tasks: [],
  };
}

const TASK_TEXT_LIMIT = 600;
const TASK_FIELDS = ["id", "title", "project", "activity", "updated"] as const;
const SLOT_COUNT = 4;
const OFFLINE: TaskState = 3;

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const text = (value: unknown) => (typeof value === "string" ? value : "");

function slotStates(value: unknown): TaskState[] {
  if (!Array.isArray(value)) return Array(SLOT_COUNT).fill(OFFLINE);
  return Array.from({ length: SLOT_COUNT }, (_, i) => {
    const state = value[i];
    return isFiniteNumber(state) && state >= 0 && state <= 4 ? state : OFFLINE;
  });
}

/** The finite counts of the monitorable agents; everything else is dropped. */
function agentCounts(value: unknown): Record<string, number> {
  const counts: Record<string, number> = {};
  if (!isObject(value)) return counts;
  for (const id of MONITOR_HARNESS_IDS) if (isFiniteNumber(value[id])) counts[id] = value[id];
  return counts;
}

const sum = (counts: Record<string, number>) => Object.values(counts).reduce((a, b) => a + b, 0);

// Records keyed by outside names are built as own members, so that a "__proto__" name stays a name.
function sourceHealth(value: unknown): Record<string, SourceHealth> {
  if (!isObject(value)) return {};
  return Object.fromEntries(
    Object.entries(value).flatMap(([name, entry]) =>
      isObject(entry) ? [[name, { ok: entry.ok !== false, error: text(entry.error) }]] : [],
    ),
  );
}

function task(value: unknown): MonitorTask | null {
  if (!isObject(value)) return null;
  const out: MonitorTask = {};
  for (const field of TASK_FIELDS) {
    const trimmed = text(value[field]).trim();
    if (trimmed) out[field] = trimmed.slice(0, TASK_TEXT_LIMIT);
  }
  return out;
}

/** An answer of /live as the page uses it. */
export function normaliseLive(raw: unknown): MonitorLiveData {
  const value = isObject(raw) ? raw : {};
  const live = emptyLive();
  if (typeof value.mode === "string") live.mode = value.mode;
  live.harness = text(value.harness);
  live.harnessLabel = text(value.harness_label);
  if (typeof value.layer === "number") live.layer = value.layer;
  live.mapped = value.mapped !== false;
  live.states = slotStates(value.states);
  if (isFiniteNumber(value.win)) live.win = value.win;
  live.tokensToday = agentCounts(value.tokens_today);
  live.tokensTodayTotal = sum(live.tokensToday);
  live.tokensTodayNew = agentCounts(value.tokens_today_new);
  live.tokensTodayNewTotal = sum(live.tokensTodayNew);
  live.banner = text(value.banner);
  live.sources = sourceHealth(value.sources);
  if (typeof value.updated === "string") live.updated = value.updated;
  live.tasks = Array.isArray(value.tasks) ? value.tasks.slice(0, SLOT_COUNT).map(task) : [];
  return live;
}

async function getJson(path: string, signal?: AbortSignal): Promise<unknown> {
  const response = await fetch(MONITOR_HTTP_BASE + path, { cache: "no-store", signal });
  if (response.status < 200 || response.status > 299) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

export async function fetchLive(signal?: AbortSignal): Promise<MonitorLiveData> {
  return normaliseLive(await getJson("/live", signal));
}

/** An answer of /harness-history: the days whose value is an object, with their agents' finite counts. */
export function normaliseHarnessHistory(raw: unknown): DailyHistory {
  if (!isObject(raw)) return {};
  return Object.fromEntries(
    Object.entries(raw).flatMap(([day, counts]) => (isObject(counts) ? [[day, agentCounts(counts)]] : [])),
  );
}

export async function fetchHarnessHistory(signal?: AbortSignal): Promise<DailyHistory> {
  return normaliseHarnessHistory(await getJson("/harness-history", signal));
}

/** The older /history answer, unchanged. */
export async function fetchHistory(signal?: AbortSignal): Promise<unknown> {
  return getJson("/history", signal);
}

/** One day of the older /history answer: a bare number counts for codex, "wb" for workbuddy. */
export function historyTokens(value: unknown): Record<string, number> {
  if (typeof value === "number") return { codex: value };
  const counts: Record<string, number> = {};
  if (!isObject(value)) return counts;
  for (const id of MONITOR_HARNESS_IDS) if (typeof value[id] === "number") counts[id] = value[id];
  if (counts.workbuddy === undefined && typeof value.wb === "number") counts.workbuddy = value.wb;
  return counts;
}

/** Sends the layer map to the monitor; false, without a call, outside the desktop shell. */
export async function pushHarnessMapping(mapping: LayerHarnessMap): Promise<boolean> {
  if (!isInApp()) return false;
  await monitorPushMapping(mapping);
  return true;
}
