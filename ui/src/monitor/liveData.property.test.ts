// @vitest-environment node
// The monitor's answers as fetchLive and its siblings normalise them, against generated input: any
// body, any JSON and objects shaped like the answers with members of any kind give values of the
// documented shapes, or the reader's own error for a body that is not JSON.
import fc from "fast-check";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MONITOR_HARNESS_IDS } from "./harnesses";
import { fetchLive, normaliseHarnessHistory, normaliseLive, type MonitorLiveData } from "./liveData";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

afterEach(() => vi.unstubAllGlobals());

const ids: readonly string[] = MONITOR_HARNESS_IDS;
// Keys an outside object may hold, among them the agents' ids and the ones objects treat specially.
const key = fc.oneof(
  fc.constantFrom(...ids, "__proto__", "constructor", "toString", "wb"),
  fc.string({ maxLength: 8 }),
);
const value = fc.oneof(fc.jsonValue({ maxDepth: 2 }), fc.double(), fc.integer());
const record = fc.dictionary(key, fc.oneof(value, fc.dictionary(key, value, { maxKeys: 4 })), { maxKeys: 6 });
const liveLike = fc.record(
  {
    mode: value,
    harness: value,
    harness_label: value,
    layer: value,
    mapped: value,
    states: fc.oneof(fc.array(fc.oneof(fc.integer({ min: -1, max: 5 }), value), { maxLength: 6 }), value),
    win: value,
    tokens_today: record,
    tokens_today_new: record,
    banner: value,
    sources: fc.dictionary(key, fc.oneof(fc.record({ ok: value, error: value }), value), { maxKeys: 4 }),
    updated: value,
    tasks: fc.oneof(
      fc.array(fc.oneof(record, fc.record({ title: fc.string({ maxLength: 700 }) }), value), { maxLength: 6 }),
      value,
    ),
  },
  { requiredKeys: [] },
);

/** The text of JSON as the service sends it, so "__proto__" arrives as an own member. */
const asSent = (v: unknown): unknown => JSON.parse(JSON.stringify(v) ?? "null");

const isPlainRecord = (v: unknown) =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;

function expectCounts(counts: Record<string, number>) {
  expect(isPlainRecord(counts)).toBe(true);
  for (const [id, n] of Object.entries(counts)) {
    expect(ids).toContain(id);
    expect(Number.isFinite(n)).toBe(true);
  }
}

function expectLiveShape(live: MonitorLiveData) {
  expect(typeof live.mode === "string" && typeof live.harness === "string").toBe(true);
  expect(typeof live.harnessLabel === "string" && typeof live.banner === "string").toBe(true);
  expect(typeof live.mapped).toBe("boolean");
  expect(live.layer === undefined || typeof live.layer === "number").toBe(true);
  expect(live.states).toHaveLength(4);
  for (const s of live.states) expect(Number.isFinite(s) && s >= 0 && s <= 4).toBe(true);
  expect(Number.isFinite(live.win)).toBe(true);
  expectCounts(live.tokensToday);
  expectCounts(live.tokensTodayNew);
  expect(isPlainRecord(live.sources)).toBe(true);
  for (const health of Object.values(live.sources))
    expect(typeof health.ok === "boolean" && typeof health.error === "string").toBe(true);
  expect(live.tasks.length).toBeLessThanOrEqual(4);
  for (const task of live.tasks) {
    if (task === null) continue;
    for (const text of Object.values(task)) expect(typeof text === "string" && text.length <= 600).toBe(true);
  }
}

describe("the monitor's answers on generated input", () => {
  it("/live: any JSON and answer-like objects give the documented shape", () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), liveLike), (raw) => expectLiveShape(normaliseLive(asSent(raw)))),
      { numRuns: 200 },
    );
  });

  it("/harness-history: any JSON gives days of finite agent counts as own members", () => {
    fc.assert(
      fc.property(fc.oneof(fc.jsonValue(), fc.dictionary(key, record, { maxKeys: 5 })), (raw) => {
        const history = normaliseHarnessHistory(asSent(raw));
        expect(isPlainRecord(history)).toBe(true);
        for (const counts of Object.values(history)) expectCounts(counts);
      }),
      { numRuns: 150 },
    );
  });

  it("fetchLive: any body gives the documented shape or the JSON reader's own error", async () => {
    await fc.assert(
      fc.asyncProperty(
        fc.oneof(
          fc.uint8Array({ maxLength: 120 }),
          fc.json().map((t) => new TextEncoder().encode(t)),
        ),
        async (body) => {
          vi.stubGlobal("fetch", async () => new Response(body.slice(), { status: 200 }));
          try {
            expectLiveShape(await fetchLive());
          } catch (e) {
            expect(e).toBeInstanceOf(SyntaxError);
          }
        },
      ),
      { numRuns: 75 },
    );
  });
});
