// stand-in for the application update dialog, which is built separately: the header's menu opens it here.
import { pkg, useI18n } from "../toolkit/i18n";
import { GenericModal, useModalRef } from "../toolkit/modal";

export interface ClientUpdateModalProps {
  open: boolean;
  onClose: () => void;
}

export function ClientUpdateModal({ open, onClose }: ClientUpdateModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: true });
  return (
    <GenericModal ref={ref} size="sm" title={t("clientUpdateTitle")} onClose={onClose}>
      <p data-testid="client-update-modal" className="text-sm">
        {t("currentVersion")} {pkg.version}
      </p>
    </GenericModal>
  );
}
