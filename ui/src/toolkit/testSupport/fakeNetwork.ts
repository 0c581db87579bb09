// The platform edge for tests: the shell's command bridge and the page's fetch, answering from tables.
import { vi } from "vitest";

export type Reply = { status?: number; body?: unknown; bytes?: Uint8Array };

export interface FakeNetwork {
  /** Every URL fetched and every command sent, in order (commands appear as command:<name>). */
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
 * Installs a bridge that answers commands from `commands` (only when `inApp`) and a fetch that answers
 * store URLs from `urls`.
 * A command answer that is an Error value is sent as the back end's error text.
 */
export function fakeNetwork(options: {
  inApp: boolean;
  commands?: Record<string, (args: unknown) => unknown>;
  urls?: Record<string, Reply>;
}): FakeNetwork {
  const net: FakeNetwork = { requests: [], commandArgs: {} };
  if (options.inApp) {
    window.__LV_IPC__ = {
      label: "main",
      on: () => () => undefined,
      send: async (name, body, byteFields) => {
        net.requests.push(`command:${name}`);
        const args = typeof body === "string" ? { ...JSON.parse(body), ...byteFields } : body;
        (net.commandArgs[name] ??= []).push(args);
        const handler = options.commands?.[name];
        // Command answers and error texts travel as JSON values.
        if (!handler) return JSON.stringify([false, `${name}: not available in this build`]);
        try {
          return JSON.stringify([true, (await handler(args)) ?? null]);
        } catch (e) {
          return JSON.stringify([false, (e as Error).message]);
        }
      },
    };
  } else {
    delete window.__LV_IPC__;
  }
  vi.stubGlobal("fetch", async (input: RequestInfo | URL) => {
    const url = String(input);
    net.requests.push(url);
    const reply = options.urls?.[url];
    return toResponse(reply ?? { status: 404, body: "missing" });
  });
  return net;
}

export function resetFakeNetwork() {
  delete window.__LV_IPC__;
  vi.unstubAllGlobals();
}
