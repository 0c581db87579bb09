// What the task card shows, as the capsule page hands it to the detail window, and the chain that sends
// each changed request after the previous one was answered.
import type { MonitorLiveData } from "../monitor";
import type { FloatingDetailRequest } from "./floatingCommands";
import type { FloatingRect } from "./geometry";
import type { TaskState } from "./slots";

export interface DetailModel {
  slot: number;
  harness: string;
  state: TaskState;
  title?: string;
  activity?: string;
  project?: string;
  updated?: string;
  statusUpdated?: string;
  tokens?: number;
  showTokens: boolean;
  monitorError: boolean;
  error?: string;
  theme?: string;
}

export interface DetailView {
  rect: FloatingRect;
  visible: boolean;
  focusRequested: boolean;
  model: DetailModel;
}

export interface CardInputs {
  slot: number;
  rect: FloatingRect;
  visible: boolean;
  focusRequested: boolean;
  harness: string;
  state: TaskState;
  live: MonitorLiveData | null;
  liveFailed: boolean;
  showTokens: boolean;
  error: string;
  theme: string | null;
}

/** The page's own error first, then the agent source's reported failure, then the monitor's banner. */
function cardError({ error, live }: CardInputs): string | undefined {
  if (error) return error;
  const source = live?.harness ? live.sources[live.harness] : undefined;
  if (source && !source.ok && source.error) return source.error;
  return live?.banner || undefined;
}

export function detailView(inputs: CardInputs): DetailView {
  const { slot, live, liveFailed } = inputs;
  const task = liveFailed ? null : (live?.tasks[slot] ?? null);
  const model: DetailModel = {
    slot,
    harness: inputs.harness,
    state: inputs.state,
    title: task?.title,
    activity: task?.activity,
    project: task?.project,
    updated: task?.updated,
    statusUpdated: live?.updated,
    tokens: live?.harness ? live.tokensToday[live.harness] : undefined,
    showTokens: inputs.showTokens,
    monitorError: liveFailed,
    error: cardError(inputs),
    theme: inputs.theme ?? undefined,
  };
  return { rect: inputs.rect, visible: inputs.visible, focusRequested: inputs.focusRequested, model };
}

/** The JSON text of a request's frame and view, which decides whether it changed. */
export const requestText = (frame: FloatingRect | null, view: DetailView | null): string | null =>
  frame && view ? JSON.stringify({ frame, view }) : null;

/** Sends each changed request (or the withdrawal, null) strictly after the previous one was answered. */
export class DetailRequestChain {
  private last: string | null = null;
  private revision = 0;
  private chain: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly send: (request: FloatingDetailRequest<DetailView> | null) => Promise<unknown>,
    private readonly onError: (error: unknown) => void,
  ) {}

  update(text: string | null): void {
    if (text === this.last) return;
    this.last = text;
    let request: FloatingDetailRequest<DetailView> | null = null;
    if (text !== null) {
      const { frame, view } = JSON.parse(text) as { frame: FloatingRect; view: DetailView };
      request = { revision: ++this.revision, frame, view };
    }
    this.chain = this.chain.then(() => this.send(request)).catch((e) => this.onError(e));
  }
}
