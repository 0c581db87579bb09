import { DeviceList } from "./DeviceList";
import { SimpleDevicePicker } from "./SimpleDevicePicker";
import type { RpcTransport } from "./transport";
import type { TransportEntry } from "./transportEntries";

export interface ConnectOptionsProps {
  transports: TransportEntry[];
  onTransportCreated: (transport: RpcTransport) => unknown;
  onBootloaderBusyChange?: (busy: boolean) => void;
  open: boolean;
}

/** A device list when some entry can list its devices, else one button per entry. */
export function ConnectOptions({ transports, onTransportCreated, onBootloaderBusyChange, open }: ConnectOptionsProps) {
  if (transports.some((entry) => entry.pick_and_connect)) {
    return (
      <DeviceList
        open={open}
        transports={transports}
        onTransportCreated={onTransportCreated}
        onBootloaderBusyChange={onBootloaderBusyChange}
      />
    );
  }
  return <SimpleDevicePicker transports={transports} onTransportCreated={onTransportCreated} />;
}
