// Page side of the back end's command and event channel.
// The shell installs window.__LV_IPC__ (command channel, window label, event delivery) before any page script runs.

export type EventHandler<T = unknown> = (event: { event: string; payload: T }) => void;

interface ShellBridge {
  label: string;
  /**
   * Sends one command with its JSON text or bytes; resolves with the answer's JSON text, [true, value] or
   * [false, error]. `byteFields` go beside JSON text as arguments of their own, in the channel's byte form.
   */
  send(name: string, body: string | Uint8Array, byteFields?: Record<string, Uint8Array>): Promise<string>;
  on(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __LV_IPC__?: ShellBridge;
  }
}

function bridge(): ShellBridge {
  const b = window.__LV_IPC__;
  if (!b) throw new Error("The command surface is not available in this browser");
  return b;
}

export function isInApp(): boolean {
  return typeof window !== "undefined" && window.__LV_IPC__ !== undefined;
}

export function windowLabel(): string | null {
  return window.__LV_IPC__?.label ?? null;
}

/** The arguments apart from their byte arrays, which travel as bytes rather than as JSON numbers. */
function splitByteFields(args: Record<string, unknown>) {
  const fields: Record<string, unknown> = {};
  const bytes: Record<string, Uint8Array> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value instanceof Uint8Array) bytes[key] = value;
    else fields[key] = value;
  }
  return { fields, bytes: Object.keys(bytes).length > 0 ? bytes : undefined };
}

/**
 * Calls a back-end command. Resolves with its JSON answer; rejects with its error value unchanged. A byte
 * array among the arguments (not nested deeper) reaches the command as that argument's bytes.
 */
export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | Uint8Array): Promise<T> {
  const b = bridge();
  let answer: string;
  if (args instanceof Uint8Array) answer = await b.send(cmd, args);
  else {
    const { fields, bytes } = splitByteFields(args ?? {});
    answer = await b.send(cmd, JSON.stringify(fields), bytes);
  }
  const [ok, value] = JSON.parse(answer) as [boolean, unknown];
  if (!ok) throw value;
  return value as T;
}

/** Listens to a back-end event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<() => void> {
  const b = bridge();
  const off = b.on(event, (payload) => handler({ event, payload: payload as T }));
  try {
    await invoke("plugin:event|listen", { event });
  } catch (e) {
    off();
    throw e;
  }
  return () => {
    off();
    void invoke("plugin:event|unlisten", { event }).catch(() => undefined);
  };
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
