// The keypad over the browser's Web Serial interface, for the UI running in a plain browser.
import type { RpcTransport } from "./transport";
import type { SerialLike, SerialPortLike } from "./web-serial-types";

export const KEYPAD_USB_VENDOR_ID = 7504;
export const KEYPAD_USB_PRODUCT_ID = 24926;
const BAUD_RATE = 9600;
export const OPEN_FAILED_TEXT =
  "Failed to open the serial port. Check the permissions of the device and verify it is not in use by another process.";
export const DEVICE_DISCONNECTED_REASON = "serial-device-disconnected";

export function web_serial(): SerialLike | undefined {
  return (globalThis.navigator as unknown as { serial?: SerialLike } | undefined)?.serial;
}

export function port_label(port: SerialPortLike): string {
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

export async function connect(serial: SerialLike | undefined = web_serial()): Promise<RpcTransport> {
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
  const readable = port.readable;
  const writable = port.writable;

  abortController.signal.addEventListener(
    "abort",
    () => {
      void (async () => {
        await quietly(() => writable.close());
        await quietly(() => readable.cancel());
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

  return { label: port_label(port), abortController, readable, writable };
}
