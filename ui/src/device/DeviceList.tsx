import { useCallback, useEffect, useRef, useState } from "react";
import { ListBox, ListBoxItem, type Key, type Selection } from "react-aria-components";
import { Bluetooth, LoaderCircle, RefreshCw } from "lucide-react";
import { useI18n } from "../toolkit/i18n";
import { invoke } from "../toolkit/ipc";
import { useToast } from "../toolkit/toast";
import { localizeAccessLabel, localizeAccessText, noAccessPort } from "./accessText";
import { BootloaderRepair } from "./BootloaderRepair";
import { failureText } from "./failureText";
import { install_usbser_driver, serial_repair_ghosts, serial_repair_needed } from "./serialCommands";
import type { RpcTransport } from "./transport";
import type { TransportEntry } from "./transportEntries";
import { useDeviceScan, usePeriodicRescan, type DeviceRow } from "./useDeviceScan";
import { useSerialHints } from "./useSerialHints";

/** The serial scan's busy reason for a port the monitor program holds contains this. */
export const MONITOR_BUSY_MARK = "监控";

export interface DeviceListProps {
  open: boolean;
  transports: TransportEntry[];
  onTransportCreated: (transport: RpcTransport) => unknown;
  onBootloaderBusyChange?: (busy: boolean) => void;
}

export function rowUnavailable({ device }: DeviceRow): boolean {
  return device.kind === "monitor" || device.kind === "busy" || device.connected;
}

function DeviceRowContent({ row, connecting }: { row: DeviceRow; connecting: boolean }) {
  const { t } = useI18n();
  const { device, entry } = row;
  const label = localizeAccessLabel(device.label, t);
  let note: string | null = null;
  if (connecting) note = t("connecting");
  else if (entry.isWireless) note = t("bleNeedWired");
  else if (device.connected) note = `（${t("portConnected")}）`;
  // A refused keypad's label says so; how to get access is told below the list.
  else if (device.busyReason && noAccessPort(device.busyReason) === null) note = `（${device.busyReason}）`;
  return (
    <span
      className="flex min-w-0 items-center gap-2"
      title={`${label} · ${device.id}`}
      aria-busy={connecting || undefined}
    >
      {connecting ? (
        <LoaderCircle aria-hidden="true" className="size-4 shrink-0 animate-spin" />
      ) : entry.isWireless ? (
        <Bluetooth aria-hidden="true" className="size-4 shrink-0" />
      ) : null}
      <span className="truncate">{label}</span>
      {note && <span className="shrink-0 text-xs text-base-content/60">{note}</span>}
    </span>
  );
}

interface DeviceActionsOptions {
  scan: () => Promise<void>;
  setRepairNeeded: (needed: boolean) => void;
}

function useDeviceActions({ scan, setRepairNeeded }: DeviceActionsOptions) {
  const { t } = useI18n();
  const showToast = useToast();
  const [driverMessage, setDriverMessage] = useState<string | null>(null);
  const [repairing, setRepairing] = useState(false);
  const [repairResult, setRepairResult] = useState<string | null>(null);
  const [stopping, setStopping] = useState(false);

  const installDriver = async () => {
    setDriverMessage(t("driverInstallRequested"));
    try {
      await install_usbser_driver();
    } catch {
      setDriverMessage(null);
      showToast(t("driverInstallFailed"), "error");
    }
  };

  const repairPorts = async () => {
    setRepairing(true);
    setRepairResult(t("comRepairRequested"));
    try {
      setRepairResult(await serial_repair_ghosts());
      setRepairNeeded(
        await serial_repair_needed().then(
          (v) => v === true,
          () => false,
        ),
      );
      void scan();
    } catch {
      setRepairResult(null);
      showToast(t("comRepairFailed"), "error");
    } finally {
      setRepairing(false);
    }
  };

  const stopMonitorAndRetry = async () => {
    setStopping(true);
    await invoke("monitor_stop").catch(() => undefined);
    setStopping(false);
    void scan();
  };

  return { driverMessage, installDriver, repairing, repairResult, repairPorts, stopping, stopMonitorAndRetry };
}

export function DeviceList({ open, transports, onTransportCreated, onBootloaderBusyChange }: DeviceListProps) {
  const { t } = useI18n();
  const { rows, setRows, scanning, scanError, scan } = useDeviceScan(transports);
  const [selected, setSelected] = useState<Selection>(new Set());
  const [connectingId, setConnectingId] = useState<string | null>(null);
  const connectingRef = useRef(false);
  const [connectError, setConnectError] = useState<string | null>(null);
  const [rescueActive, setRescueActive] = useState(false);
  const { driverIssue, repairNeeded, setRepairNeeded } = useSerialHints({ open, rowCount: rows.length, transports });
  const actions = useDeviceActions({ scan, setRepairNeeded });

  useEffect(() => {
    setSelected(new Set());
    setConnectingId(null);
    setConnectError(null);
    setRows([]);
    void scan();
  }, [open, transports, scan, setRows]);

  usePeriodicRescan({ open, transports, rows, scan });

  const choose = useCallback(
    async (key: Key) => {
      if (connectingRef.current) return;
      const row = rows.find(({ device }) => device.id === key);
      const connect = row?.entry.pick_and_connect?.connect;
      if (!row || !connect) return;
      connectingRef.current = true;
      setSelected(new Set([key]));
      setConnectingId(row.device.id);
      setConnectError(null);
      try {
        const transport = await connect(row.device);
        void Promise.resolve(onTransportCreated(transport)).catch((e) =>
          console.error("transport hand-over failed", e),
        );
      } catch (failure) {
        setConnectError(localizeAccessText(failureText(failure), t));
        setSelected(new Set());
      } finally {
        connectingRef.current = false;
        setConnectingId(null);
      }
    },
    [rows, onTransportCreated, t],
  );

  const onSelectionChange = (keys: Selection) => {
    if (keys === "all") return;
    const [key] = keys;
    if (key !== undefined) void choose(key);
  };

  const rescan = () => {
    setSelected(new Set());
    setRows([]);
    void scan();
  };

  const empty = rows.length === 0;
  const monitorHoldsPort = rows.some(({ device }) => device.busyReason?.includes(MONITOR_BUSY_MARK));
  const refusedReasons = rows
    .map(({ device }) => device.busyReason)
    .filter((reason): reason is string => noAccessPort(reason) !== null);

  return (
    <div className="flex flex-col gap-3">
      <BootloaderRepair onActive={setRescueActive} onBusyChange={onBootloaderBusyChange} />
      {!rescueActive && (
        <>
          <div className="flex items-center justify-between gap-2">
            <span className="text-sm font-medium">{t("selectDevice")}</span>
            <button
              type="button"
              onClick={rescan}
              disabled={scanning}
              className="inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-xs text-base-content/75 hover:bg-base-200 disabled:opacity-60"
            >
              <RefreshCw aria-hidden="true" className={`size-3.5 ${scanning ? "animate-spin" : ""}`} />
              {scanning ? t("rescanning") : t("rescanPorts")}
            </button>
          </div>

          {!scanning && empty && driverIssue && (
            <div className="flex flex-col items-start gap-2 text-sm">
              <p>{t("serialEmpty")}</p>
              <button
                type="button"
                onClick={() => void actions.installDriver()}
                className="rounded-md bg-primary px-3 py-1 text-primary-content"
              >
                {t("driverInstallButton")}
              </button>
              {actions.driverMessage && <p className="text-xs text-base-content/70">{actions.driverMessage}</p>}
            </div>
          )}

          {repairNeeded && !scanning && empty && (
            <div className="flex flex-col items-start gap-2 text-sm">
              <p>{t("comRepairHint")}</p>
              <button
                type="button"
                onClick={() => void actions.repairPorts()}
                disabled={actions.repairing}
                className="rounded-md bg-primary px-3 py-1 text-primary-content disabled:opacity-60"
              >
                {actions.repairing ? t("comRepairRunning") : t("comRepairButton")}
              </button>
              {actions.repairResult && (
                <p className="whitespace-pre-line text-xs text-base-content/70">{actions.repairResult}</p>
              )}
            </div>
          )}

          {scanError && (
            <p role="alert" data-testid="scan-error" className="text-sm text-error">
              {scanError}
            </p>
          )}
          {connectError && (
            <p role="alert" data-testid="connect-error" className="text-sm text-error">
              {connectError}
            </p>
          )}

          <ListBox
            aria-label={t("device")}
            selectionMode="single"
            disallowEmptySelection
            selectedKeys={selected}
            onSelectionChange={onSelectionChange}
            className="flex flex-col gap-1"
          >
            {rows.map((row) => {
              const connecting = connectingId === row.device.id;
              return (
                <ListBoxItem
                  key={row.device.id}
                  id={row.device.id}
                  textValue={localizeAccessLabel(row.device.label, t)}
                  aria-label={`${localizeAccessLabel(row.device.label, t)}（${row.device.id}）`}
                  isDisabled={connectingId !== null || rowUnavailable(row)}
                  className="cursor-pointer rounded-lg border border-base-300 px-3 py-2 text-sm outline-none data-[disabled]:cursor-default data-[disabled]:opacity-60 data-[focus-visible]:ring-2 data-[focus-visible]:ring-primary data-[hovered]:bg-base-200 data-[selected]:border-primary"
                >
                  <DeviceRowContent row={row} connecting={connecting} />
                </ListBoxItem>
              );
            })}
          </ListBox>

          {refusedReasons.map((reason) => (
            <p
              key={reason}
              role="note"
              data-testid="no-access-hint"
              className="text-xs leading-relaxed text-base-content/70"
            >
              {localizeAccessText(reason, t)}
            </p>
          ))}

          {!scanning && monitorHoldsPort && (
            <button
              type="button"
              onClick={() => void actions.stopMonitorAndRetry()}
              disabled={actions.stopping}
              className="self-start rounded-md border border-base-300 px-3 py-1 text-sm hover:bg-base-200 disabled:opacity-60"
            >
              {actions.stopping ? t("monitorStopping") : t("stopMonitorRetry")}
            </button>
          )}
        </>
      )}
    </div>
  );
}
