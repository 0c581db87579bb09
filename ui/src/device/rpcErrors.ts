// Failures of studio RPC calls. Other parts match these texts, so they never change.

export class NoResponseError extends Error {
  constructor() {
    super("No RPC response received");
    this.name = "NoResponseError";
  }
}

export class MetaError extends Error {
  readonly condition: number;
  constructor(condition: number) {
    super(`Meta error: ${condition}`);
    this.name = "MetaError";
    this.condition = condition;
  }
}

export class RpcTimeoutError extends Error {
  constructor(message: "RPC timeout" | "write timeout") {
    super(message);
    this.name = "RpcTimeoutError";
  }
}

export const NO_RESPONSE_TEXT = "No response";
export const INVALID_CONNECTION_TEXT = "Invalid RPC connection";
export const RESPONSE_STREAM_CLOSED_TEXT = "RPC response stream closed";
