import { useEffect, useRef, useState } from "react";
import { useI18n } from "../toolkit/i18n";
import { useToast } from "../toolkit/toast";
import { UserCancelledError } from "../toolkit/UserCancelledError";
import { localizeAccessLabel, localizeAccessText } from "./accessText";
import { rowUnavailable } from "./DeviceList";
import { failureText } from "./failureText";
import type { AvailableDevice } from "./serialCommands";
import type { RpcTransport } from "./transport";
import type { TransportEntry } from "./transportEntries";

export interface SimpleDevicePickerProps {
  transports: TransportEntry[];
  onTransportCreated: (transport: RpcTransport) => unknown;
}

const BUTTON = "rounded-lg border border-base-300 px-3 py-2 text-sm hover:bg-base-200 disabled:opacity-60";

export function SimpleDevicePicker({ transports, onTransportCreated }: SimpleDevicePickerProps) {
  const { t } = useI18n();
  const showToast = useToast();
  const [selected, setSelected] = useState<TransportEntry | null>(null);
  const [devices, setDevices] = useState<AvailableDevice[]>([]);
  const [connecting, setConnecting] = useState(false);
  // Bumped on every selection change and on unmount, so an answer for an earlier selection is dropped.
  const generation = useRef(0);

  const select = (entry: TransportEntry | null) => {
    generation.current += 1;
    setDevices([]);
    setSelected(entry);
  };

  useEffect(
    () => () => {
      generation.current += 1;
    },
    [],
  );

  useEffect(() => {
    if (!selected) return;
    let live = true;
    if (selected.connect) {
      selected
        .connect()
        .then(
          (transport) => {
            if (live && transport) onTransportCreated(transport);
          },
          (failure) => {
            if (!live) return;
            console.error("connect failed", failure);
            if (failure instanceof Error && !(failure instanceof UserCancelledError))
              showToast(failure.message, "error");
          },
        )
        .finally(() => live && setSelected(null));
    } else if (selected.pick_and_connect) {
      selected.pick_and_connect.list().then(
        (list) => live && setDevices(list),
        (failure) => live && showToast(failureText(failure), "error"),
      );
    }
    return () => {
      live = false;
    };
  }, [selected, onTransportCreated, showToast]);

  const connectDevice = async (device: AvailableDevice) => {
    const entry = selected;
    const started = generation.current;
    if (!entry?.pick_and_connect) return;
    setConnecting(true);
    try {
      const transport = await entry.pick_and_connect.connect(device);
      if (started === generation.current) onTransportCreated(transport);
    } catch (failure) {
      if (started === generation.current) showToast(localizeAccessText(failureText(failure), t), "error");
    } finally {
      setConnecting(false);
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm font-medium">{t("selectConnectionType")}</p>
      <div className="flex flex-wrap gap-2">
        {transports.map((entry, index) => (
          <button
            key={`${entry.label}-${index}`}
            type="button"
            aria-pressed={selected === entry}
            onClick={() => select(entry)}
            className={BUTTON}
          >
            {entry.label}
          </button>
        ))}
      </div>
      {selected?.pick_and_connect && devices.length > 0 && (
        <div className="flex flex-col gap-1">
          {devices.map((device) => (
            <button
              key={device.id}
              type="button"
              disabled={connecting || rowUnavailable({ entry: selected, device })}
              onClick={() => void connectDevice(device)}
              className={BUTTON}
            >
              {localizeAccessLabel(device.label, t)}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
