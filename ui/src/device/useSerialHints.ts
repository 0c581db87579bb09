// Whether the serial driver looks missing and whether leftover ports need cleaning, asked while the dialog is open.
import { useEffect, useState } from "react";
import { serial_driver_issue, serial_repair_needed } from "./serialCommands";
import type { TransportEntry } from "./transportEntries";

export interface SerialHintsOptions {
  open: boolean;
  rowCount: number;
  transports: TransportEntry[];
}

export function useSerialHints({ open, rowCount, transports }: SerialHintsOptions) {
  const [driverIssue, setDriverIssue] = useState(false);
  const [repairNeeded, setRepairNeeded] = useState(false);

  useEffect(() => {
    if (!open) {
      setDriverIssue(false);
      setRepairNeeded(false);
      return;
    }
    let live = true;
    const ask = (question: () => Promise<boolean>, set: (value: boolean) => void) =>
      question().then(
        (answer) => live && set(answer === true),
        () => live && set(false),
      );
    void ask(serial_driver_issue, setDriverIssue);
    void ask(serial_repair_needed, setRepairNeeded);
    return () => {
      live = false;
    };
  }, [open, rowCount, transports]);

  return { driverIssue, repairNeeded, setRepairNeeded };
}
