// The main window's top bar: logo, options menu, update badge and the connected keypad's menu, with the
// dialogs they open.
import { BellRing } from "lucide-react";
import { lazy, Suspense, useContext, useEffect, useState } from "react";
import { Button } from "react-aria-components";
import { ConnectionContext, core_LockState, failureText, LockStateContext, type Battery } from "../../device";
import { useUpdateAvailability } from "../../firmware";
import { DEFAULT_FLOATING_CONFIG, monitorExportDiagnostics, useMonitorControls } from "../../monitor";
import { useI18n } from "../../toolkit/i18n";
import { useTheme, useThemePreference } from "../../toolkit/theme";
import { useToast } from "../../toolkit/toast";
import { Tooltip } from "../../toolkit/Tooltip";
import { BleProfilesModal } from "./BleProfilesModal";
import { IntegrityModal } from "./IntegrityModal";
import { ConnectButton, KeypadMenu } from "./KeypadMenu";
import { OptionsMenu } from "./OptionsMenu";
import { StockSettingsModal } from "./StockSettingsModal";
import { useMonitorIntegrity } from "./useMonitorIntegrity";

// The update dialog and its installer download load, and mount, on the first open.
const ClientUpdateModal = lazy(() =>
  import("../../clientUpdate/ClientUpdateModal").then((module) => ({ default: module.ClientUpdateModal })),
);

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

const UNLOCKED = core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED;

export function AppHeader({
  connectedDeviceLabel,
  firmwareVersion,
  battery,
  onDisconnect,
  onResetSettings,
  onOpenFirmwareUpdate,
  onOpenConnect,
  onShowLicenseNotice,
}: AppHeaderProps) {
  const { t, setLang } = useI18n();
  const toast = useToast();
  const theme = useTheme();
  const [themePreference, setThemePreference] = useThemePreference();
  const { conn } = useContext(ConnectionContext);
  const lockState = useContext(LockStateContext);
  const monitor = useMonitorControls();
  const updates = useUpdateAvailability(firmwareVersion);
  const integrity = useMonitorIntegrity(t);

  const [menuOpen, setMenuOpen] = useState(false);
  const [clientUpdateOpen, setClientUpdateOpen] = useState(false);
  const [clientUpdateWanted, setClientUpdateWanted] = useState(false);
  const [stockOpen, setStockOpen] = useState(false);
  const [stockRunning, setStockRunning] = useState(false);
  const [bleOpen, setBleOpen] = useState(false);

  const keypadLabel = connectedDeviceLabel || "";
  // The menu's rows are built even while it is closed: a back end that answered no config must not break the bar.
  const floatingConfig = monitor.floatingConfig ?? DEFAULT_FLOATING_CONFIG;
  const usable = conn !== null && lockState === UNLOCKED;

  // The confirmation belongs to the keypad as it is now: a lost or locked keypad takes it away.
  useEffect(() => {
    if (stockOpen && !usable) setStockOpen(false);
  }, [stockOpen, usable]);

  const confirmStockSettings = async () => {
    setStockRunning(true);
    try {
      await onResetSettings();
    } finally {
      setStockRunning(false);
      setStockOpen(false);
    }
  };

  const exportDiagnostics = async () => {
    if (monitor.monitorState === "busy") return;
    try {
      const path = await monitorExportDiagnostics();
      toast(`${t("monitorDiagDone")} ${path}`, "success");
    } catch (e) {
      toast(`${t("monitorDiagFailed")} ${failureText(e)}`, "error");
    }
  };

  const closeClientUpdate = () => {
    setClientUpdateOpen(false);
    void updates.refresh();
  };

  const wordmark = theme === "dark" ? "/lumivorne-text-white.png" : "/lumivorne-text-black.png";

  return (
    <header
      data-testid="app-header"
      className="grid h-10 grid-cols-[1fr_auto_1fr] items-center gap-2 border-b border-base-300 bg-base-100 px-3"
    >
      <div className="flex min-w-0 items-center gap-1.5">
        <div className="mr-1 flex shrink-0 items-center gap-2">
          <img src="/logo.png" alt="Lumivorne Logo" className="h-7 w-7 rounded-md" />
          <img src={wordmark} alt="Lumivorne" data-testid="wordmark" className="h-4 w-auto max-[639px]:hidden" />
        </div>
        <OptionsMenu
          open={menuOpen}
          onOpenChange={setMenuOpen}
          clientUpdate={updates.clientUpdate}
          firmwareMark={updates.firmwareUpdate && keypadLabel !== ""}
          keypadConnected={keypadLabel !== ""}
          rpcConnected={conn !== null}
          floatingSupported={monitor.floatingSupported}
          monitorSupported={monitor.monitorSupported}
          floatingConfig={floatingConfig}
          themePreference={themePreference}
          onClientUpdate={() => {
            setClientUpdateWanted(true);
            setClientUpdateOpen(true);
          }}
          onFirmwareUpdate={onOpenFirmwareUpdate}
          onBleProfiles={() => setBleOpen(true)}
          onLanguage={setLang}
          onTheme={setThemePreference}
          onToggleFloating={(flag) => void monitor.updateFloatingConfig({ [flag]: !floatingConfig[flag] })}
          onResetFloatingPosition={() =>
            void monitor
              .resetFloatingPosition()
              .catch((e) => toast(`${t("floatingWindowFailed")} ${failureText(e)}`, "error"))
          }
          onIntegrityCheck={() => void integrity.check()}
          onDiagnosticsExport={() => void exportDiagnostics()}
          onLicenseNotice={onShowLicenseNotice}
        />
        {(updates.clientUpdate || updates.firmwareUpdate) && (
          <Tooltip label={t("updateAvailableBadge")}>
            <Button
              data-testid="update-badge"
              onPress={() => setMenuOpen(true)}
              className="flex h-6 shrink-0 items-center gap-1 rounded-full bg-amber-500/15 px-2.5 text-xs font-medium text-amber-700 outline-none hover:bg-amber-500/25 focus-visible:ring-2 focus-visible:ring-amber-500 dark:text-amber-300"
            >
              <BellRing aria-hidden size={13} />
              <span>{t("updateAvailableBadge")}</span>
            </Button>
          </Tooltip>
        )}
      </div>
      <div className="flex min-w-0 items-center justify-center">
        {keypadLabel ? (
          <KeypadMenu
            label={keypadLabel}
            firmwareVersion={firmwareVersion}
            battery={battery}
            onDisconnect={onDisconnect}
            onRestoreStockSettings={() => setStockOpen(true)}
          />
        ) : (
          <ConnectButton onOpenConnect={onOpenConnect} />
        )}
      </div>
      <div aria-hidden />
      <StockSettingsModal
        open={stockOpen}
        running={stockRunning}
        onCancel={() => setStockOpen(false)}
        onConfirm={() => void confirmStockSettings()}
      />
      <IntegrityModal integrity={integrity} />
      <BleProfilesModal open={bleOpen} conn={conn} onClose={() => setBleOpen(false)} />
      {clientUpdateWanted && (
        <Suspense fallback={null}>
          <ClientUpdateModal open={clientUpdateOpen} onClose={closeClientUpdate} />
        </Suspense>
      )}
    </header>
  );
}
