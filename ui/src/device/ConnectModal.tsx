import { useState } from "react";
import { useI18n } from "../toolkit/i18n";
import { GenericModal, useModalRef } from "../toolkit/modal";
import { ConnectOptions } from "./ConnectOptions";
import { NoTransportsOptionsPrompt } from "./NoTransportsOptionsPrompt";
import type { RpcTransport } from "./transport";
import type { TransportEntry } from "./transportEntries";

export interface ConnectModalProps {
  open: boolean;
  transports: TransportEntry[];
  onTransportCreated: (transport: RpcTransport) => unknown;
  onClose?: () => void;
}

/** The dialog in which the user picks a keypad; it cannot be closed while a bootloader rescue runs. */
export function ConnectModal({ open, transports, onTransportCreated, onClose }: ConnectModalProps) {
  const { t } = useI18n();
  const [rescueBusy, setRescueBusy] = useState(false);
  const ref = useModalRef({ open, closeOnOutside: true, userClosable: !rescueBusy });

  return (
    <GenericModal ref={ref} size="sm" title={t("welcome")} onClose={rescueBusy ? undefined : onClose}>
      {transports.length > 0 ? (
        <ConnectOptions
          transports={transports}
          onTransportCreated={onTransportCreated}
          onBootloaderBusyChange={setRescueBusy}
          open={open}
        />
      ) : (
        <NoTransportsOptionsPrompt />
      )}
    </GenericModal>
  );
}
