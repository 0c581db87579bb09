// The ways the connect dialog can reach a keypad.
import { isInApp } from "../toolkit/ipc";
import { list_devices, type AvailableDevice } from "./serialCommands";
import { connect as serial_connect_transport } from "./serialTransport";
import type { RpcTransport } from "./transport";
import { connect as web_serial_connect, web_serial } from "./webSerialTransport";

export interface PickAndConnect {
  list(): Promise<AvailableDevice[]>;
  connect(device: AvailableDevice): Promise<RpcTransport>;
}

export interface TransportEntry {
  label: string;
  /** Marks the entry's rows as Bluetooth. */
  isWireless?: boolean;
  pick_and_connect?: PickAndConnect;
  /** Runs the platform's own device chooser; nothing when the user picked nothing. */
  connect?: () => Promise<RpcTransport | undefined | void>;
}

export const SERIAL_TRANSPORT_ENTRY: TransportEntry = {
  label: "有线.改键口",
  pick_and_connect: { list: list_devices, connect: serial_connect_transport },
};

export const WEB_SERIAL_TRANSPORT_ENTRY: TransportEntry = {
  label: "USB",
  connect: () => web_serial_connect(),
};

/** Inside the desktop shell its serial link; in a browser with Web Serial that; otherwise none. */
export function available_transports(): TransportEntry[] {
  if (isInApp()) return [SERIAL_TRANSPORT_ENTRY];
  if (web_serial()) return [WEB_SERIAL_TRANSPORT_ENTRY];
  return [];
}
