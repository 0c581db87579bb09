// The device list's rows and the scan that fills them, with its rescans while the dialog waits for a keypad.
import { useCallback, useEffect, useRef, useState } from "react";
import { useToast } from "../toolkit/toast";
import { failureText } from "./failureText";
import type { AvailableDevice } from "./serialCommands";
import type { TransportEntry } from "./transportEntries";

export const RESCAN_INTERVAL_MS = 2500;
export const RESCAN_WINDOW_MS = 20_000;

export interface DeviceRow {
  entry: TransportEntry;
  device: AvailableDevice;
}

export function hasFreeStudioRow(rows: DeviceRow[]): boolean {
  return rows.some(({ device }) => device.kind === "studio" && !device.connected);
}

async function listAll(transports: TransportEntry[]): Promise<DeviceRow[]> {
  const rows: DeviceRow[] = [];
  // A port can be reported twice (the connected port and the command line's); the list shows it once.
  const seen = new Set<string>();
  for (const entry of transports) {
    if (!entry.pick_and_connect) continue;
    const devices = await entry.pick_and_connect.list();
    for (const device of devices) {
      if (device.kind === "monitor" || seen.has(device.id)) continue;
      seen.add(device.id);
      rows.push({ entry, device });
    }
  }
  return rows;
}

export function useDeviceScan(transports: TransportEntry[]) {
  const showToast = useToast();
  const [rows, setRows] = useState<DeviceRow[]>([]);
  const [scanning, setScanning] = useState(false);
  const [scanError, setScanError] = useState<string | null>(null);
  const scanRunning = useRef(false);
  const transportsRef = useRef(transports);
  transportsRef.current = transports;

  /** Returns at once when another scan is running. */
  const scan = useCallback(async () => {
    if (scanRunning.current) return;
    scanRunning.current = true;
    setScanning(true);
    setScanError(null);
    try {
      setRows(await listAll(transportsRef.current));
    } catch (failure) {
      const text = failureText(failure);
      setScanError(text);
      showToast(text, "error");
    } finally {
      setScanning(false);
      scanRunning.current = false;
    }
  }, [showToast]);

  return { rows, setRows, scanning, scanError, scan };
}

/**
 * While the dialog is open without a free keypad row: scan every RESCAN_INTERVAL_MS for
 * RESCAN_WINDOW_MS, and on each focus of the window until it closes.
 */
export interface PeriodicRescanOptions {
  open: boolean;
  transports: TransportEntry[];
  rows: DeviceRow[];
  scan: () => Promise<void>;
}

export function usePeriodicRescan({ open, transports, rows, scan }: PeriodicRescanOptions) {
  const rowsRef = useRef(rows);
  rowsRef.current = rows;

  useEffect(() => {
    if (!open || hasFreeStudioRow(rowsRef.current)) return;
    const openedAt = Date.now();
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | undefined;

    const tick = async () => {
      if (stopped || hasFreeStudioRow(rowsRef.current) || Date.now() - openedAt >= RESCAN_WINDOW_MS) return;
      await scan();
      if (!stopped) timer = setTimeout(() => void tick(), RESCAN_INTERVAL_MS);
    };
    void tick();

    const onFocus = () => void scan();
    window.addEventListener("focus", onFocus);
    return () => {
      stopped = true;
      clearTimeout(timer);
      window.removeEventListener("focus", onFocus);
    };
    // The rows are read through a reference when the dialog opens, not followed.
  }, [open, transports, scan]);
}
