// Stands while the connected keypad is locked; only the keypad's own unlock takes it away.
import { useContext } from "react";
import { ConnectionContext, core_LockState, LockStateContext } from "../../device";
import { ExternalLink } from "../../toolkit/ExternalLink";
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { STUDIO_UNLOCK_DOC_URL } from "./firmwareDocs";

export function UnlockModal() {
  const { t } = useI18n();
  const { conn } = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const open = conn !== null && lockState !== core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;
  const ref = useModalRef({ open, closeOnOutside: false, userClosable: false });
  return (
    <GenericModal ref={ref} size="sm" title={t("unlockTitle")}>
      <div data-testid="unlock-modal" className="flex flex-col gap-4 text-sm leading-6">
        <ol className="list-decimal space-y-1.5 pl-5">
          <li>{t("unlockDesc1")}</li>
          <li>在键盘上触发你配置的 Studio Unlock 组合键（或组合键所在按键）</li>
          <li>解锁成功后本窗口会自动关闭，无需重新连接</li>
        </ol>
        <p className="text-base-content/70">
          {t("unlockDesc2")} <ExternalLink href={STUDIO_UNLOCK_DOC_URL}>{t("unlockDoc")}</ExternalLink>{" "}
          {t("unlockDesc3")}
        </p>
      </div>
    </GenericModal>
  );
}
