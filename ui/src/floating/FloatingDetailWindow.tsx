import { useI18n } from "../toolkit/i18n";

/** Frame of the task detail window until the task card takes its place. */
export function FloatingDetailWindow() {
  const { t } = useI18n();
  return (
    <div data-testid="floating-detail-root" className="h-full">
      <span className="text-xs text-base-content/70">{t("floatNoTask")}</span>
    </div>
  );
}
