import { describe, expect, it } from "vitest";
import type { MonitorLiveData } from "../monitor";
import { DetailRequestChain, detailView, requestText, type CardInputs } from "./detailView";
import type { FloatingDetailRequest } from "./floatingCommands";

const frame = { x: 20, y: 137, width: 276, height: 277 };
const rect = { x: 6, y: 6, width: 264, height: 264 };

function live(overrides: Partial<MonitorLiveData> = {}): MonitorLiveData {
  return {
    mode: "codex",
    harness: "codex",
    harnessLabel: "Codex",
    mapped: true,
    states: [1, 2, 4, 4],
    win: 2,
    tokensToday: { codex: 1200 },
    tokensTodayTotal: 1200,
    tokensTodayNew: {},
    tokensTodayNewTotal: 0,
    banner: "",
    sources: {},
    updated: "2026-12-16T10:00:00",
    tasks: [{ id: "a", title: "Fix it", activity: "editing", project: "studio", updated: "09:59" }, null],
    ...overrides,
  };
}

function inputs(overrides: Partial<CardInputs> = {}): CardInputs {
  return {
    slot: 0,
    rect,
    visible: false,
    focusRequested: false,
    harness: "Codex",
    state: 1,
    live: live(),
    liveFailed: false,
    showTokens: true,
    error: "",
    theme: "light",
    ...overrides,
  };
}

describe("the card's view", () => {
  it("carries the slot's task, the status time and the agent's tokens", () => {
    expect(detailView(inputs()).model).toEqual({
      slot: 0,
      harness: "Codex",
      state: 1,
      title: "Fix it",
      activity: "editing",
      project: "studio",
      updated: "09:59",
      statusUpdated: "2026-12-16T10:00:00",
      tokens: 1200,
      showTokens: true,
      monitorError: false,
      theme: "light",
    });
  });

  it("drops the task while the live fetch fails, keeping the last status time and tokens", () => {
    const { model } = detailView(inputs({ liveFailed: true }));
    expect([model.title, model.activity, model.monitorError, model.tokens, model.statusUpdated]).toEqual([
      undefined,
      undefined,
      true,
      1200,
      "2026-12-16T10:00:00",
    ]);
  });

  it.each([
    ["the page's own error first", { error: "refused" }, { banner: "banner" }, "refused"],
    [
      "then the agent source's failure",
      {},
      { banner: "banner", sources: { codex: { ok: false, error: "no log" } } },
      "no log",
    ],
    ["then the banner", {}, { banner: "banner", sources: { codex: { ok: true, error: "stale" } } }, "banner"],
    ["else none", {}, {}, undefined],
  ] as const)("error line: %s", (_name, own, data, expected) => {
    expect(detailView(inputs({ ...own, live: live(data) })).model.error).toBe(expected);
  });

  it("has no request text without a card frame or a view", () => {
    const view = detailView(inputs());
    expect(requestText(null, view)).toBeNull();
    expect(requestText(frame, null)).toBeNull();
    expect(JSON.parse(requestText(frame, view)!)).toEqual({ frame, view });
  });
});

describe("the chain of card requests", () => {
  it("sends each change once, one after the other, numbering only requests", async () => {
    const sent: (FloatingDetailRequest | null)[] = [];
    let answer: () => void = () => {};
    const chain = new DetailRequestChain(
      (request) =>
        new Promise<void>((resolve) => {
          sent.push(request);
          answer = resolve;
        }),
      () => {},
    );
    const first = requestText(frame, detailView(inputs()));
    const second = requestText(frame, detailView(inputs({ visible: true })));
    chain.update(first);
    chain.update(first);
    chain.update(second);
    chain.update(null);
    chain.update(null);
    await Promise.resolve();
    expect(sent).toHaveLength(1);
    for (let i = 0; i < 3; i++) {
      answer();
      await new Promise((r) => setTimeout(r));
    }
    expect(sent.map((r) => r && r.revision)).toEqual([1, 2, null]);
    expect(Object.keys(sent[0]!)).toEqual(["revision", "frame", "view"]);
    expect((sent[1]!.view as { visible: boolean }).visible).toBe(true);
  });

  it("reports a refusal and goes on with the next request", async () => {
    const errors: unknown[] = [];
    const sent: number[] = [];
    const chain = new DetailRequestChain(
      async (request) => {
        sent.push(request!.revision);
        if (request!.revision === 1) throw "Invalid floating detail frame";
      },
      (e) => errors.push(e),
    );
    chain.update(requestText(frame, detailView(inputs())));
    chain.update(requestText(frame, detailView(inputs({ visible: true }))));
    await new Promise((r) => setTimeout(r));
    expect(sent).toEqual([1, 2]);
    expect(errors).toEqual(["Invalid floating detail frame"]);
  });
});
