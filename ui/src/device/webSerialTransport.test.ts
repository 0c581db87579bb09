// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { call_rpc } from "./callRpc";
import { create_rpc_connection } from "./rpcConnection";
import { openPtyTransport, startSimulator, type RunningSimulator } from "./testSupport/keypadSim";
import {
  connect,
  DEVICE_DISCONNECTED_REASON,
  KEYPAD_USB_PRODUCT_ID,
  KEYPAD_USB_VENDOR_ID,
  OPEN_FAILED_TEXT,
} from "./webSerialTransport";
import type { SerialLike, SerialPortLike } from "./webSerialTypes";

/** The browser's Web Serial surface, with a port whose streams are handed in by the test. */
class FakePort extends EventTarget implements SerialPortLike {
  readable: ReadableStream<Uint8Array> | null = null;
  writable: WritableStream<Uint8Array> | null = null;
  opened: Array<{ baudRate: number }> = [];
  closed = false;
  constructor(
    private readonly streams: () => { readable: ReadableStream<Uint8Array>; writable: WritableStream<Uint8Array> },
    private readonly info = { usbVendorId: KEYPAD_USB_VENDOR_ID, usbProductId: KEYPAD_USB_PRODUCT_ID } as {
      usbVendorId?: number;
      usbProductId?: number;
    },
    private readonly openError?: Error,
  ) {
    super();
  }
  async open(options: { baudRate: number }) {
    this.opened.push(options);
    if (this.openError) throw this.openError;
    Object.assign(this, this.streams());
  }
  async close() {
    // as in browsers: a port with a locked stream refuses to close
    if (this.readable?.locked || this.writable?.locked) throw new TypeError("stream locked");
    this.closed = true;
  }
  getInfo() {
    return this.info;
  }
}

class FakeSerial extends EventTarget implements SerialLike {
  filters: unknown;
  constructor(private readonly port: SerialPortLike) {
    super();
  }
  async requestPort(options?: { filters?: unknown }) {
    this.filters = options?.filters;
    return this.port;
  }
  disconnect(port: EventTarget) {
    const event = new Event("disconnect");
    Object.defineProperty(event, "target", { value: port });
    this.dispatchEvent(event);
  }
}

const memoryStreams = () => {
  const writes: Uint8Array[] = [];
  let cancelled = false;
  let writerClosed = false;
  const readable = new ReadableStream<Uint8Array>({ cancel: () => void (cancelled = true) });
  const writable = new WritableStream<Uint8Array>({
    write: (c) => void writes.push(c),
    close: () => void (writerClosed = true),
  });
  return { readable, writable, state: () => ({ writes, cancelled, writerClosed }) };
};

let sim: RunningSimulator | undefined;
afterEach(async () => {
  await sim?.stop();
  sim = undefined;
  vi.restoreAllMocks();
});

describe("Web Serial transport", () => {
  it("asks for the keypad's USB ids, opens at 9600 baud and labels the port with its ids", async () => {
    const streams = memoryStreams();
    const port = new FakePort(() => streams);
    const serial = new FakeSerial(port);
    const transport = await connect(serial);
    expect(serial.filters).toEqual([{ usbVendorId: 7504, usbProductId: 24926 }]);
    expect(port.opened).toEqual([{ baudRate: 9600 }]);
    expect(transport.label).toBe(`${(7504).toLocaleString()}:${(24926).toLocaleString()}`);
  });

  it("leaves an absent id's side empty in the label", async () => {
    const transport = await connect(new FakeSerial(new FakePort(memoryStreams, { usbVendorId: 7504 })));
    expect(transport.label).toBe(`${(7504).toLocaleString()}:`);
  });

  it.each([
    ["the platform's network error", Object.assign(new Error("busy"), { name: "NetworkError" }), OPEN_FAILED_TEXT],
    ["any other failure", Object.assign(new Error("denied"), { name: "SecurityError" }), "denied"],
  ])("turns %s on open into its text", async (_name, error, text) => {
    const failure = await connect(new FakeSerial(new FakePort(memoryStreams, undefined, error))).catch((e) => e);
    expect(failure.message).toBe(text);
    if (text === OPEN_FAILED_TEXT) expect(failure.cause).toBe(error);
  });

  it("aborts with serial-device-disconnected when this port goes away, not when another does", async () => {
    const streams = memoryStreams();
    const port = new FakePort(() => streams);
    const serial = new FakeSerial(port);
    const transport = await connect(serial);
    serial.disconnect(new EventTarget());
    expect(transport.abortController.signal.aborted).toBe(false);
    serial.disconnect(port);
    expect(transport.abortController.signal.reason).toBe(DEVICE_DISCONNECTED_REASON);
    await vi.waitFor(() => expect(port.closed).toBe(true));
    expect(streams.state()).toMatchObject({ cancelled: true, writerClosed: true });
  });

  // Starting the Python simulator alone takes seconds on a busy machine.
  it("carries studio RPC calls to the keypad simulator", { timeout: 30_000 }, async () => {
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
    sim = await startSimulator(["--drop-every", "2"]);
    const pty = openPtyTransport(sim.ports[0]);
    const port = new FakePort(() => ({ readable: pty.readable, writable: pty.writable }));
    const transport = await connect(new FakeSerial(port));
    const conn = create_rpc_connection(transport);
    const info = await call_rpc(conn, { core: { getDeviceInfo: true } });
    expect(info.core?.getDeviceInfo?.name).toBe("Zarvi Q.1");
    // the simulator drops the second answer; closing the connection ends the call and the port
    const waiting = call_rpc(conn, { keymap: { getKeymap: true } }).catch((e) => e.message);
    // closing before the request is on its way would fail the write instead
    await vi.waitFor(() => expect(sim!.stderr).toContain("dropping the answer to request 1"), { timeout: 10_000 });
    await conn.request_writable.close();
    await vi.waitFor(() => expect(port.closed).toBe(true));
    expect(await waiting).toBe("No response");
  });
});
