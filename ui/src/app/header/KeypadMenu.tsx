// The connected keypad's menu: firmware version, battery, disconnect, restore stock settings.
import { ChevronDown, Usb } from "lucide-react";
import { Button, Menu, MenuTrigger } from "react-aria-components";
import type { Battery } from "../../device";
import { useI18n } from "../../toolkit/i18n";
import { MenuPopover, MenuRow } from "./menuParts";

export interface KeypadMenuProps {
  label: string;
  firmwareVersion?: string;
  battery?: Battery;
  onDisconnect: () => void;
  onRestoreStockSettings: () => void;
}

export function KeypadMenu({ label, firmwareVersion, battery, onDisconnect, onRestoreStockSettings }: KeypadMenuProps) {
  const { t } = useI18n();
  return (
    <MenuTrigger>
      <Button
        data-testid="keypad-menu"
        className="flex h-8 items-center gap-1.5 rounded-lg px-3 text-sm font-medium outline-none hover:bg-base-200 focus-visible:ring-2 focus-visible:ring-primary data-[pressed]:bg-base-200"
      >
        <span data-testid="device-label" className="max-w-[9rem] truncate md:max-w-[13rem]">
          {label}
        </span>
        <ChevronDown aria-hidden size={15} className="shrink-0 text-base-content/55" />
      </Button>
      <MenuPopover testId="keypad-menu-popover">
        <Menu aria-label={label} className="outline-none" disabledKeys={["version", "battery"]}>
          <MenuRow id="version">
            <span data-testid="firmware-version">{firmwareVersion || t("unknown")}</span>
          </MenuRow>
          {battery && (
            <MenuRow id="battery">
              <span data-testid="battery">
                {t("batteryLabel")}: {battery.valid ? `${battery.level}%` : t("batteryAbnormal")}
              </span>
            </MenuRow>
          )}
          <MenuRow id="disconnect" data-testid="disconnect" onAction={onDisconnect}>
            {t("disconnect")}
          </MenuRow>
          <MenuRow id="restoreStockSettings" data-testid="restore-stock-settings" onAction={onRestoreStockSettings}>
            {t("restoreStockSettings")}
          </MenuRow>
        </Menu>
      </MenuPopover>
    </MenuTrigger>
  );
}

export function ConnectButton({ onOpenConnect }: { onOpenConnect: () => void }) {
  const { t } = useI18n();
  return (
    <Button
      data-testid="open-connect"
      onPress={onOpenConnect}
      className="flex h-8 items-center gap-1.5 rounded-lg px-3 text-sm font-medium text-primary outline-none hover:bg-primary/10 focus-visible:ring-2 focus-visible:ring-primary"
    >
      <Usb aria-hidden size={16} />
      {t("connectDevice")}
    </Button>
  );
}
