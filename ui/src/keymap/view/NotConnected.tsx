// What the working area shows before a keypad is connected.
import { Usb } from "lucide-react";
import { useI18n } from "../../toolkit/i18n";

export function NotConnected({ onConnect }: { onConnect: () => void }) {
  const { t } = useI18n();
  return (
    <div
      data-testid="not-connected"
      className="flex h-full min-h-0 flex-col items-center justify-center gap-5 p-8 text-center"
    >
      <div className="flex size-16 items-center justify-center rounded-2xl bg-primary/10 text-primary">
        <Usb size={30} aria-hidden />
      </div>
      <div className="flex max-w-md flex-col gap-2">
        <h2 className="text-lg font-semibold">{t("notConnectedTitle")}</h2>
        <p className="text-sm text-base-content/70">{t("notConnectedDesc")}</p>
      </div>
      <ol className="flex flex-col gap-2 text-left text-sm text-base-content/80">
        {(["connectStep1", "connectStep2", "connectStep3"] as const).map((step, index) => (
          <li key={step} className="flex items-center gap-3">
            <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-base-200 text-xs font-semibold">
              {index + 1}
            </span>
            {t(step)}
          </li>
        ))}
      </ol>
      <button
        type="button"
        data-testid="keyboard-connect"
        onClick={onConnect}
        className="rounded-lg bg-primary px-5 py-2 text-sm font-medium text-primary-content shadow-sm outline-none hover:brightness-110 focus-visible:ring-2 focus-visible:ring-primary focus-visible:ring-offset-2 focus-visible:ring-offset-base-100"
      >
        {t("connectDevice")}
      </button>
    </div>
  );
}
