// The keypad over the browser's Web Serial interface, for the UI running in a plain browser.
import type { RpcTransport } from "./transport";
import type { SerialLike, SerialPortLike } from "./webSerialTypes";

export const KEYPAD_USB_VENDOR_ID = 7504;
export const KEYPAD_USB_PRODUCT_ID = 24926;
const BAUD_RATE = 9600;
export const OPEN_FAILED_TEXT =
  "Failed to open the serial port. Check the permissions of the device and verify it is not in use by another process.";
export const DEVICE_DISCONNECTED_REASON = "serial-device-disconnected";

export function webSerial(): SerialLike | undefined {
  return (globalThis.navigator as unknown as { serial?: SerialLike } | undefined)?.serial;
}

export function portLabel(port: SerialPortLike): string {
  const { usbVendorId, usbProductId } = port.getInfo();
  return `${usbVendorId?.toLocaleString() ?? ""}:${usbProductId?.toLocaleString() ?? ""}`;
}

async function quietly(step: () => Promise<unknown> | undefined): Promise<void> {
  try {
    await step();
  } catch {
    // closing a port that is already half gone
  }
}

export async function connect(serial: SerialLike | undefined = webSerial()): Promise<RpcTransport> {
  if (!serial) throw new Error("Web Serial is not available in this browser");
  const port = await serial.requestPort({
    filters: [{ usbVendorId: KEYPAD_USB_VENDOR_ID, usbProductId: KEYPAD_USB_PRODUCT_ID }],
  });
  try {
    await port.open({ baudRate: BAUD_RATE });
  } catch (e) {
    if (e instanceof Error && e.name === "NetworkError") throw new Error(OPEN_FAILED_TEXT, { cause: e });
    throw e;
  }
  if (!port.readable || !port.writable) throw new Error(OPEN_FAILED_TEXT);

  const abortController = new AbortController();
  // The transport holds the port's reader and writer itself: the RPC pipelines lock the streams
  // they are given, and a locked port can be neither cancelled nor closed on abort.
  const portReader = port.readable.getReader();
  const portWriter = port.writable.getWriter();
  const readable = new ReadableStream<Uint8Array>({
    async pull(controller) {
      const { value, done } = await portReader.read();
      if (done) controller.close();
      else controller.enqueue(value);
    },
    cancel: (reason) => portReader.cancel(reason),
  });
  const writable = new WritableStream<Uint8Array>({
    write: (chunk) => portWriter.write(chunk),
  });

  abortController.signal.addEventListener(
    "abort",
    () => {
      void (async () => {
        await quietly(() => portWriter.close());
        portWriter.releaseLock();
        await quietly(() => portReader.cancel());
        portReader.releaseLock();
        await quietly(() => port.close());
      })();
    },
    { once: true },
  );

  const onDisconnect = (event: Event) => {
    if (event.target !== port) return;
    serial.removeEventListener("disconnect", onDisconnect);
    abortController.abort(DEVICE_DISCONNECTED_REASON);
  };
  serial.addEventListener("disconnect", onDisconnect);

  return { label: portLabel(port), abortController, readable, writable };
}
