import { useI18n } from "../toolkit/i18n";

/** Frame of the capsule window until the capsule page takes its place. */
export function FloatingWindow() {
  const { t } = useI18n();
  return (
    <div data-testid="floating-root" role="group" aria-label={t("floatCapsuleHint")} className="h-full">
      <span className="text-xs text-base-content/70">{t("floatNoMonitor")}</span>
    </div>
  );
}
