// One request, one matched answer, under a call time-out and a per-write time-out.
import { Request, RequestResponse } from "./generated/studio";
import { pendingByConnection, writeChains, type PendingCall, type RpcConnection } from "./rpcConnection";
import { INVALID_CONNECTION_TEXT, RpcTimeoutError } from "./rpcErrors";

export const RPC_TIMEOUT_MS = 5000;
const DEFAULT_CALL_TIMEOUT_MS = 20000;
const REQUEST_ID_SPACE = 2 ** 32;

export interface CallRpcOptions {
  timeoutMs?: number;
}

/** A request as callers build it: one group with one member set, no request id. */
export type RpcRequest = Omit<Request, "requestId">;

export function nextRequestId(conn: RpcConnection, pending: Map<number, PendingCall>): number {
  for (;;) {
    const id = conn.current_request % REQUEST_ID_SPACE;
    conn.current_request += 1;
    if (!pending.has(id)) return id;
  }
}

/** Runs `write` after every earlier write of the connection, whether those succeeded or not. */
export function enqueue_write(conn: RpcConnection, write: () => Promise<void>): void {
  const previous = writeChains.get(conn) ?? Promise.resolve();
  const next = previous.then(write).catch(() => undefined);
  writeChains.set(conn, next);
}

function failAfter(ms: number, error: () => Error): { promise: Promise<never>; cancel: () => void } {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const promise = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(error()), ms);
  });
  return { promise, cancel: () => clearTimeout(timer) };
}

async function writeEnvelope(conn: RpcConnection, envelope: Request): Promise<void> {
  const writer = conn.request_writable.getWriter();
  const limit = failAfter(RPC_TIMEOUT_MS, () => new RpcTimeoutError("write timeout"));
  try {
    await Promise.race([writer.write(envelope), limit.promise]);
  } finally {
    limit.cancel();
    try {
      writer.releaseLock();
    } catch {
      // a failed stream may refuse the release; the next call takes a new writer anyway
    }
  }
}

export function call_rpc(conn: RpcConnection, request: RpcRequest, options?: CallRpcOptions): Promise<RequestResponse> {
  console.debug("RPC Request", request);
  const effective = options ?? { timeoutMs: DEFAULT_CALL_TIMEOUT_MS };
  const pending = pendingByConnection.get(conn);
  if (!pending) return Promise.reject(new Error(INVALID_CONNECTION_TEXT));

  const requestId = nextRequestId(conn, pending);
  const envelope: Request = { ...request, requestId };
  const timeoutMs = Math.max(RPC_TIMEOUT_MS, effective.timeoutMs ?? RPC_TIMEOUT_MS);

  const answer = new Promise<RequestResponse>((resolve, reject) => {
    const timer = setTimeout(() => {
      pending.delete(requestId);
      reject(new RpcTimeoutError("RPC timeout"));
    }, timeoutMs);
    pending.set(requestId, { resolve, reject, timer });

    enqueue_write(conn, () =>
      writeEnvelope(conn, envelope).catch((e) => {
        clearTimeout(timer);
        // After a time-out freed the id, the entry may already belong to a newer call.
        if (pending.get(requestId)?.timer === timer) pending.delete(requestId);
        reject(e);
      }),
    );
  });

  return answer.then(
    (response) => {
      console.debug("RPC Response", response);
      return response;
    },
    (e) => {
      console.debug("RPC Error", e);
      throw e;
    },
  );
}
