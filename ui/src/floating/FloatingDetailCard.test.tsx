// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { LANGUAGE_STORAGE_KEY, LanguageProvider } from "../toolkit/i18n";
import type { DetailModel, DetailView } from "./detailView";
import { FloatingDetailCard, type CardAction } from "./FloatingDetailCard";

function view(model: Partial<DetailModel> = {}): DetailView {
  return {
    rect: { x: 6, y: 6, width: 264, height: 264 },
    visible: true,
    focusRequested: false,
    model: { slot: 1, harness: "Codex", state: 1, showTokens: true, monitorError: false, ...model },
  };
}

function show(v: DetailView) {
  const actions: CardAction[] = [];
  render(
    <LanguageProvider>
      <FloatingDetailCard view={v} action={(a) => actions.push(a)} />
    </LanguageProvider>,
  );
  const rows = () =>
    Object.fromEntries([...document.querySelectorAll("dt")].map((dt) => [dt.textContent, dt.nextSibling?.textContent]));
  return { actions, rows, card: screen.getByRole("dialog") };
}

describe("task card", () => {
  beforeEach(() => localStorage.setItem(LANGUAGE_STORAGE_KEY, JSON.stringify("en")));
  afterEach(cleanup);

  it("shows the task with its head line, title, activity and rows", () => {
    const { rows, card } = show(
      view({ title: "Fix the build", activity: "running tests", project: "studio", updated: "10:42", tokens: 1234567 }),
    );
    expect(card.getAttribute("aria-label")).toBe("Task 2");
    expect(card.id).toBe("floating-task-detail");
    expect(card.querySelector(".floating-detail-head")!.textContent).toBe("Codex·Task 2Running");
    expect(screen.getByRole("heading").textContent).toBe("Fix the build");
    expect(card.querySelector(".floating-detail-activity")!.textContent).toBe("running tests");
    expect(rows()).toEqual({ Project: "studio", "Last activity": "10:42", "Tokens today": "1,234,567" });
  });

  it.each([
    ["no task in slot", { state: 4 }, "No task", { "Status updated": "Unavailable", "Tokens today": "—" }],
    [
      "the monitor not running, whatever the state",
      { state: 4, monitorError: true, tokens: 5, statusUpdated: "10:00" },
      "The monitor isn't running",
      { "Status updated": "Unavailable", "Tokens today": "—" },
    ],
    [
      "no activity yet",
      { statusUpdated: "10:00", tokens: -1 },
      "No activity reported yet",
      { "Status updated": "10:00", "Tokens today": "—" },
    ],
    [
      "tokens hidden",
      { showTokens: false, tokens: 5 },
      "No activity reported yet",
      { "Status updated": "Unavailable" },
    ],
  ] as const)("texts for %s", (_name, model, activity, expected) => {
    const { rows, card } = show(view(model));
    expect(card.querySelector(".floating-detail-activity")!.textContent).toBe(activity);
    expect(screen.getByRole("heading").textContent).toBe("Task 2");
    expect(rows()).toEqual({ Project: "Unavailable", ...expected });
  });

  it("renders markup from the monitor as text", () => {
    const markup = '<img src=x onerror="alert(1)"><b>bold</b>'.repeat(400);
    const { card } = show(view({ title: markup, activity: markup, project: markup, error: markup }));
    expect(card.querySelector("img, b")).toBeNull();
    expect(screen.getByRole("heading").textContent).toBe(markup);
    expect(screen.getByRole("status").textContent).toBe(markup);
  });

  it("reports pointer, focus, blur only when focus leaves the card, Escape, and its buttons", () => {
    const { actions, card } = show(view());
    fireEvent.pointerEnter(card);
    fireEvent.pointerLeave(card);
    const buttons = screen.getAllByRole("button");
    expect(buttons.map((b) => b.getAttribute("aria-label"))).toEqual([
      "Dock to the left edge",
      "Dock to the top edge",
      "Dock to the bottom edge",
      "Dock to the right edge",
      "Open Lumivorne Studio",
      "Close floating window",
    ]);
    act(() => buttons[0].focus());
    act(() => buttons[1].focus());
    act(() => buttons[1].blur());
    fireEvent.keyDown(buttons[1], { key: "Escape" });
    for (const b of buttons) fireEvent.click(b);
    expect(actions).toEqual([
      "enter",
      "leave",
      "focus",
      "focus",
      "blur",
      "dismiss",
      "left",
      "top",
      "bottom",
      "right",
      "open-client",
      "close",
    ]);
  });
});
