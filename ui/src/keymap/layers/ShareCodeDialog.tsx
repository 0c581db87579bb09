// The share code for copying by hand, when the clipboard refused it.
import { useI18n } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import { useToast } from "../../toolkit/toast";
import { writeClipboardText } from "../clipboard";

export function ShareCodeDialog({ code, onClose }: { code: string | undefined; onClose: () => void }) {
  const { t } = useI18n();
  const toast = useToast();
  const ref = useModalRef({ open: code !== undefined, closeOnOutside: true });
  const copy = () =>
    writeClipboardText(code ?? "").then(
      () => toast(t("shareCodeCopied"), "success"),
      () => undefined,
    );
  return (
    <GenericModal ref={ref} onClose={onClose} title={t("shareCodeCopied")} description={t("shareCodeManual")} size="sm">
      <div data-testid="share-code-dialog" className="flex flex-col gap-4">
        <textarea
          readOnly
          data-testid="share-code-text"
          value={code ?? ""}
          rows={4}
          onFocus={(event) => event.currentTarget.select()}
          className="w-full resize-none rounded-lg border border-base-300 bg-base-200/60 p-3 font-mono text-xs break-all outline-none focus:ring-2 focus:ring-primary/25"
        />
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={onClose}
            className="rounded-lg px-3 py-1.5 text-sm font-medium outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary"
          >
            {t("close")}
          </button>
          <button
            type="button"
            onClick={() => void copy()}
            className="rounded-lg bg-primary px-4 py-1.5 text-sm font-medium text-primary-content outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-primary"
          >
            {t("shareCodeCopied")}
          </button>
        </div>
      </div>
    </GenericModal>
  );
}
