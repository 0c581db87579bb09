// Stand-in for the firmware update dialog, which is built separately: it shows that the frame opened it.
import type { RpcConnection } from "../device";
import { useI18n } from "../toolkit/i18n";
import { GenericModal, useModalRef } from "../toolkit/modal";

export interface FirmwareUpdateModalProps {
  open: boolean;
  onClose: () => void;
  conn: RpcConnection | null;
  deviceSerial?: string;
  currentVersion?: string;
  onRestored: () => void;
  onUpdated: (version: string) => void;
}

export function FirmwareUpdateModal({ open, onClose, currentVersion }: FirmwareUpdateModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: false });
  return (
    <GenericModal ref={ref} size="sm" title={t("firmwareUpdate")} onClose={onClose}>
      <p data-testid="firmware-update-modal" className="px-6 py-4 text-sm">
        {currentVersion || t("unknown")}
      </p>
    </GenericModal>
  );
}
