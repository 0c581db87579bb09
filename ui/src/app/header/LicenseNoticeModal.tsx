// The open-source licence notice.
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { SECONDARY_BUTTON } from "./buttonStyles";
import { NOTICE } from "./notice";

export { NOTICE } from "./notice";

export interface LicenseNoticeModalProps {
  open: boolean;
  onClose: () => void;
}

export function LicenseNoticeModal({ open, onClose }: LicenseNoticeModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: true });
  return (
    <GenericModal ref={ref} size="md" className="min-w-min" onClose={onClose}>
      <div data-testid="license-notice-modal" className="flex flex-col gap-4">
        <div className="flex items-center justify-between gap-4">
          <h2 className="text-base font-semibold">{t("licenseText")}</h2>
          <button type="button" className={SECONDARY_BUTTON} onClick={onClose}>
            {t("close")}
          </button>
        </div>
        <pre
          data-testid="license-notice-text"
          className="max-h-[60vh] overflow-auto whitespace-pre-wrap break-words rounded-lg bg-base-200 p-4 font-mono text-xs leading-5 text-base-content/80"
        >
          {NOTICE}
        </pre>
      </div>
    </GenericModal>
  );
}
