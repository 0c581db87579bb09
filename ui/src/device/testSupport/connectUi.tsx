// Shared pieces of the connect dialog tests: the command channel's answers, transport entries and a renderer.
import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import { ToastProvider } from "../../toolkit/toast";
import type { AvailableDevice } from "../serialCommands";
import type { RpcTransport } from "../transport";
import type { TransportEntry } from "../transportEntries";

/** Answers of the back-end commands the dialog calls; an unknown command fails like the dispatcher's. */
export class CommandAnswers {
  readonly calls: string[] = [];
  readonly handlers = new Map<string, () => unknown>([
    ["serial_driver_issue", () => false],
    ["serial_repair_needed", () => false],
  ]);

  invoke = async (cmd: string): Promise<unknown> => {
    this.calls.push(cmd);
    const handler = this.handlers.get(cmd);
    if (!handler) throw `Command ${cmd} not found`;
    return handler();
  };

  count(cmd: string): number {
    return this.calls.filter((c) => c === cmd).length;
  }
}

export function device(id: string, overrides: Partial<AvailableDevice> = {}): AvailableDevice {
  return { label: "Studio 改键口", id, kind: "studio", busyReason: null, connected: false, ...overrides };
}

export function fakeTransport(label = "Studio 改键口"): RpcTransport {
  return {
    label,
    abortController: new AbortController(),
    readable: new ReadableStream(),
    writable: new WritableStream(),
  };
}

/** An entry whose list answers the current `devices`, and whose connect runs `connect`. */
export function listingEntry(
  devices: () => AvailableDevice[] | Promise<AvailableDevice[]>,
  connect = vi.fn(async (d: AvailableDevice) => fakeTransport(d.label)),
) {
  const list = vi.fn(async () => devices());
  const entry: TransportEntry = { label: "有线.改键口", pick_and_connect: { list, connect } };
  return { entry, list, connect };
}

export function renderWithToasts(ui: ReactElement) {
  return render(<ToastProvider>{ui}</ToastProvider>);
}

/** Settles pending promise callbacks (and React's updates after them). */
export async function flush(times = 5): Promise<void> {
  for (let i = 0; i < times; i++) await Promise.resolve();
}
