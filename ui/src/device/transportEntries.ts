// The ways the connect dialog can reach a keypad.
import { isInApp } from "../toolkit/ipc";
import { list_devices, type AvailableDevice } from "./serialCommands";
import { connect as connectSerialTransport } from "./serialTransport";
import type { RpcTransport } from "./transport";
import { connect as connectWebSerial, webSerial } from "./webSerialTransport";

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
  pick_and_connect: { list: list_devices, connect: connectSerialTransport },
};

export const WEB_SERIAL_TRANSPORT_ENTRY: TransportEntry = {
  label: "USB",
  connect: () => connectWebSerial(),
};

/** Inside the desktop shell its serial link; in a browser with Web Serial that; otherwise none. */
export function availableTransports(): TransportEntry[] {
  if (isInApp()) return [SERIAL_TRANSPORT_ENTRY];
  if (webSerial()) return [WEB_SERIAL_TRANSPORT_ENTRY];
  return [];
}
