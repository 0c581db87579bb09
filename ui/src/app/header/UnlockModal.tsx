// Stand-in for the unlock dialog: stands, without a way to close it, while the keypad is locked.
import { useContext } from "react";
import { ConnectionContext, core_LockState, LockStateContext } from "../../device";
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";

export function UnlockModal() {
  const { t } = useI18n();
  const { conn } = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const open = conn !== null && lockState !== core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;
  const ref = useModalRef({ open, closeOnOutside: false, userClosable: false });
  return (
    <GenericModal ref={ref} size="sm" title={t("unlockTitle")}>
      <p data-testid="unlock-modal" className="px-6 py-4 text-sm">
        {t("unlockDesc1")}
      </p>
    </GenericModal>
  );
}
