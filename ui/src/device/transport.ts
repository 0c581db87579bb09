/** A byte transport to one keypad, as the RPC client consumes it. */
export interface RpcTransport {
  label: string;
  /** Aborting it ends the transport: its maker closes the device side and ends `readable`. */
  abortController: AbortController;
  readable: ReadableStream<Uint8Array>;
  /** Each chunk written is sent to the keypad as one piece, in order. */
  writable: WritableStream<Uint8Array>;
}
