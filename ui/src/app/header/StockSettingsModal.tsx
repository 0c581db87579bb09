// Asks before the keypad's settings go back to the factory's.
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { DANGER_BUTTON, SECONDARY_BUTTON } from "./buttonStyles";

export interface StockSettingsModalProps {
  open: boolean;
  running: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}

export function StockSettingsModal({ open, running, onCancel, onConfirm }: StockSettingsModalProps) {
  const { t } = useI18n();
  const ref = useModalRef({ open, closeOnOutside: false });
  return (
    <GenericModal ref={ref} size="sm" onClose={onCancel}>
      <div data-testid="stock-settings-modal" className="flex flex-col gap-3 text-sm">
        <h2 className="text-base font-semibold">{t("restoreStockSettingsTitle")}</h2>
        <p className="text-base-content/75">{t("restoreStockSettingsDesc")}</p>
        <p className="text-base-content/75">{t("continueQuestion")}</p>
        <div className="flex justify-end gap-2 pt-3">
          <button type="button" className={SECONDARY_BUTTON} disabled={running} onClick={onCancel}>
            {t("cancel")}
          </button>
          <button
            type="button"
            data-testid="stock-settings-confirm"
            className={DANGER_BUTTON}
            disabled={running}
            onClick={onConfirm}
          >
            {t(running ? "settingsResetBusy" : "restoreStockSettings")}
          </button>
        </div>
      </div>
    </GenericModal>
  );
}
