// Turns a byte transport into an RPC connection: framed Request envelopes out, Response envelopes in.
import { get_decoder, get_encoder } from "./framing";
import { Notification, Request, RequestResponse, Response } from "./generated/studio";
import { MetaError, NO_RESPONSE_TEXT, NoResponseError, RESPONSE_STREAM_CLOSED_TEXT } from "./rpcErrors";
import type { RpcTransport } from "./transport";

export interface RpcConnection {
  label: string;
  request_writable: WritableStream<Request>;
  request_response_readable: ReadableStream<RequestResponse>;
  notification_readable: ReadableStream<Notification>;
  current_request: number;
}

export interface RpcConnectionOptions {
  signal?: AbortSignal;
}

export interface PendingCall {
  resolve: (response: RequestResponse) => void;
  reject: (reason: unknown) => void;
  timer: ReturnType<typeof setTimeout>;
}

// Entries live exactly as long as their connection record.
export const pendingByConnection = new WeakMap<RpcConnection, Map<number, PendingCall>>();
export const writeChains = new WeakMap<RpcConnection, Promise<void>>();

function requestEncoder(): TransformStream<Request, Uint8Array> {
  return new TransformStream<Request, Uint8Array>({
    transform(request, controller) {
      controller.enqueue(Request.encode(request).finish());
    },
  });
}

function responseDecoder(): TransformStream<Uint8Array, Response> {
  return new TransformStream<Uint8Array, Response>({
    transform(frame, controller) {
      try {
        controller.enqueue(Response.decode(frame));
      } catch (e) {
        console.warn("Failed to decode RPC response frame, skipping", e);
      }
    },
  });
}

/** Splits decoded envelopes into answers and notifications; each branch queues what is not yet read. */
function splitResponses() {
  let answers!: ReadableStreamDefaultController<RequestResponse>;
  let notifications!: ReadableStreamDefaultController<Notification>;
  const request_response_readable = new ReadableStream<RequestResponse>({
    start: (c) => void (answers = c),
  });
  const notification_readable = new ReadableStream<Notification>({
    start: (c) => void (notifications = c),
  });
  const sink = new WritableStream<Response>({
    write(response) {
      if (response.requestResponse) answers.enqueue(response.requestResponse);
      else if (response.notification) notifications.enqueue(response.notification);
    },
    close() {
      answers.close();
      notifications.close();
    },
    abort(reason) {
      answers.error(reason);
      notifications.error(reason);
    },
  });
  return { sink, request_response_readable, notification_readable };
}

export function reject_all_pending(pending: Map<number, PendingCall>, reason: unknown): void {
  for (const call of pending.values()) {
    clearTimeout(call.timer);
    call.reject(reason);
  }
  pending.clear();
}

async function pump_responses(
  readable: ReadableStream<RequestResponse>,
  pending: Map<number, PendingCall>,
  transport: RpcTransport,
): Promise<void> {
  const reader = readable.getReader();
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      settle(pending, value);
    }
  } catch (e) {
    console.error("RPC response pump failed", e);
    reject_all_pending(pending, e);
    transport.abortController.abort(e);
    return;
  }
  reject_all_pending(pending, new Error(NO_RESPONSE_TEXT));
  transport.abortController.abort(new Error(RESPONSE_STREAM_CLOSED_TEXT));
}

function settle(pending: Map<number, PendingCall>, response: RequestResponse): void {
  const call = pending.get(response.requestId);
  // An unknown id, or a call that already timed out or failed.
  if (!call) return;
  clearTimeout(call.timer);
  pending.delete(response.requestId);
  const meta = response.meta;
  if (meta?.noResponse === true) call.reject(new NoResponseError());
  // Condition 0 (GENERIC) is an error like any other.
  else if (meta?.simpleError !== undefined) call.reject(new MetaError(meta.simpleError));
  else call.resolve(response);
}

export function create_rpc_connection(transport: RpcTransport, options: RpcConnectionOptions = {}): RpcConnection {
  const { signal } = options;

  const requests = requestEncoder();
  requests.readable
    .pipeThrough(get_encoder(), { signal })
    .pipeTo(transport.writable, { signal })
    .then(
      () => transport.abortController.abort(),
      (e) => {
        console.error("Closed error", e);
        void requests.readable.cancel(e).catch(() => undefined);
        transport.abortController.abort(e);
      },
    );

  const split = splitResponses();
  void transport.readable
    .pipeThrough(get_decoder(), { signal })
    .pipeThrough(responseDecoder(), { signal })
    .pipeTo(split.sink, { signal })
    .catch(() => undefined); // the pump and the notification reader see the failure

  const connection: RpcConnection = {
    label: transport.label,
    request_writable: requests.writable,
    request_response_readable: split.request_response_readable,
    notification_readable: split.notification_readable,
    current_request: 0,
  };
  const pending = new Map<number, PendingCall>();
  pendingByConnection.set(connection, pending);
  void pump_responses(connection.request_response_readable, pending, transport);
  return connection;
}
