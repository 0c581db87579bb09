import { useI18n } from "../toolkit/i18n";
import { ExternalLink } from "../toolkit/ExternalLink";

export const WEB_SERIAL_SUPPORT_URL = "https://caniuse.com/web-serial";
export const WEB_BLUETOOTH_SUPPORT_URL = "https://caniuse.com/web-bluetooth";
export const DOWNLOAD_PAGE_PATH = "/download";

/** What the connect dialog says when this browser offers no way to reach a keypad. */
export function NoTransportsOptionsPrompt() {
  const { t } = useI18n();
  return (
    <div className="flex flex-col gap-3 text-sm" data-testid="no-transports">
      <p>
        {t("browserNotSupportedPart1")} <ExternalLink href={WEB_SERIAL_SUPPORT_URL}>Web Serial</ExternalLink>{" "}
        {t("browserNotSupportedPart2")} <ExternalLink href={WEB_BLUETOOTH_SUPPORT_URL}>Web Bluetooth</ExternalLink>
        {t("browserNotSupportedPart3")}
      </p>
      <div>
        <p>{t("toUseStudio")}</p>
        <ul className="mt-1 list-disc pl-5">
          <li>{t("useSupportedBrowser")}</li>
          <li>
            <ExternalLink href={DOWNLOAD_PAGE_PATH}>{t("downloadApp")}</ExternalLink>
          </li>
        </ul>
      </div>
    </div>
  );
}
