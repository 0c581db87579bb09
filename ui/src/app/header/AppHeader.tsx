// Stand-in for the header with its menus and dialogs, which is built separately; it offers the keypad actions.
import type { Battery } from "../../device";
import { useI18n } from "../../toolkit/i18n";

export interface AppHeaderProps {
  connectedDeviceLabel?: string;
  firmwareVersion?: string;
  battery?: Battery;
  onDisconnect: () => void;
  onResetSettings: () => Promise<boolean>;
  onOpenFirmwareUpdate: () => void;
  onOpenConnect: () => void;
  onShowLicenseNotice: () => void;
}

export function AppHeader({
  connectedDeviceLabel,
  firmwareVersion,
  battery,
  onDisconnect,
  onOpenConnect,
}: AppHeaderProps) {
  const { t } = useI18n();
  return (
    <header
      data-testid="app-header"
      className="flex h-10 items-center justify-center gap-3 border-b border-base-300 px-3 text-sm"
    >
      {connectedDeviceLabel ? (
        <>
          <span data-testid="device-label" className="max-w-[13rem] truncate font-medium">
            {connectedDeviceLabel}
          </span>
          <span data-testid="firmware-version">{firmwareVersion || t("unknown")}</span>
          {battery && (
            <span data-testid="battery">
              {t("batteryLabel")}: {battery.valid ? `${battery.level}%` : t("batteryAbnormal")}
            </span>
          )}
          <button
            type="button"
            data-testid="disconnect"
            className="rounded px-2 hover:bg-base-200"
            onClick={onDisconnect}
          >
            {t("disconnect")}
          </button>
        </>
      ) : (
        <button
          type="button"
          data-testid="open-connect"
          className="rounded px-2 hover:bg-base-200"
          onClick={onOpenConnect}
        >
          {t("connectDevice")}
        </button>
      )}
    </header>
  );
}
