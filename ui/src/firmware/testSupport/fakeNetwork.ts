// The platform edge for tests: the shell's invoke bridge and the page's fetch, answering from tables.
import { vi } from "vitest";

export type Reply = { status?: number; body?: unknown; bytes?: Uint8Array };

export interface FakeNetwork {
  /** Every URL fetched, in order (commands appear as ipc://localhost/<name>). */
  requests: string[];
  /** Argument objects sent with each command, by command name. */
  commandArgs: Record<string, unknown[]>;
}

function toResponse(reply: Reply): Response {
  const status = reply.status ?? 200;
  if (reply.bytes) return new Response(reply.bytes as BodyInit, { status });
  const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? null);
  return new Response(text, { status });
}

/**
 * Installs a fetch that answers commands from `commands` (only when `inApp`) and store URLs from `urls`.
 * A command answer that is an Error value is sent as the back end's error text.
 */
export function fakeNetwork(options: {
  inApp: boolean;
  commands?: Record<string, (args: unknown) => unknown>;
  urls?: Record<string, Reply>;
}): FakeNetwork {
  const net: FakeNetwork = { requests: [], commandArgs: {} };
  if (options.inApp) {
    window.__LV_IPC__ = { key: "test-key", label: "main", on: () => () => undefined };
  } else {
    delete window.__LV_IPC__;
  }
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input);
    net.requests.push(url);
    const ipc = /^ipc:\/\/localhost\/(.+)$/.exec(url);
    if (ipc) {
      const name = decodeURIComponent(ipc[1]);
      const args = init?.body ? JSON.parse(String(init.body)) : undefined;
      (net.commandArgs[name] ??= []).push(args);
      const handler = options.commands?.[name];
      // Command answers and error texts travel as JSON values.
      if (!handler) return toResponse({ status: 500, body: JSON.stringify(`${name}: not available in this build`) });
      try {
        return toResponse({ body: JSON.stringify((await handler(args)) ?? null) });
      } catch (e) {
        return toResponse({ status: 500, body: JSON.stringify((e as Error).message) });
      }
    }
    const reply = options.urls?.[url];
    return toResponse(reply ?? { status: 404, body: "missing" });
  });
  return net;
}

export function resetFakeNetwork() {
  delete window.__LV_IPC__;
  vi.unstubAllGlobals();
}
