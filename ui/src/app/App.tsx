// The main window's root: composes the keypad session, the edit history, the keypad actions and the dialogs.
import { lazy, Suspense, useCallback, useRef, useState } from "react";
import {
  BootloaderRepairPanel,
  ConnectionContext,
  ConnectModal,
  discardChanges,
  LockStateContext,
  resetSettings,
  saveChanges,
  TRANSPORTS,
  useKeypadSession,
  type ReconnectPlatform,
  type RpcConnection,
} from "../device";
import { CAPSULE_COMMANDS } from "../floating";
import { BootloaderRepair, FirmwareUpdateModal, newerFirmwareListed, useFirmwareMemory } from "../firmware";
import { Keyboard, UndoRedoContext, useUndoRedo } from "../keymap";
import { MonitorControlsProvider } from "../monitor";
import { EDITOR_PRESETS } from "../presets";
import { useI18n } from "../toolkit/i18n";
import { useToast } from "../toolkit/toast";
import { AppFooter } from "./AppFooter";
import { AppHeader } from "./header/AppHeader";
import { OnboardingGuide } from "./header/OnboardingGuide";
import { UnlockModal } from "./header/UnlockModal";
import { useTrayDisconnect } from "./useTrayDisconnect";
import { useUndoRedoKeys } from "./useUndoRedoKeys";

// The notice is half a megabyte of licence text: its chunk loads, and its dialog mounts, on the first open.
const LicenseNoticeModal = lazy(() =>
  import("./header/LicenseNoticeModal").then((module) => ({ default: module.LicenseNoticeModal })),
);

export interface AppProps {
  /** Replaces the desktop's reconnect platform; for tests. */
  reconnectPlatform?: ReconnectPlatform;
}

export function App({ reconnectPlatform }: AppProps = {}) {
  const { t } = useI18n();
  const toast = useToast();

  const onEditError = useCallback(
    (error: unknown) => {
      console.error("Edit failed", error);
      toast(t("editFailed"), "error");
    },
    [t, toast],
  );
  const [run, undo, redo, canUndo, canRedo, resetUndo] = useUndoRedo(onEditError);

  const [licenseOpen, setLicenseOpen] = useState(false);
  const [licenseWanted, setLicenseWanted] = useState(false);
  const [firmwareOpen, setFirmwareOpen] = useState(false);
  const [connectDismissed, setConnectDismissed] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);
  const expectedVersion = useRef<string | undefined>(undefined);

  const onVersion = useCallback(
    (version: string | undefined, attempt: AbortSignal) => {
      const expected = expectedVersion.current;
      expectedVersion.current = undefined;
      if (expected && version && expected !== version) toast(t("firmwareVersionMismatch"), "error");
      if (!version) return;
      // A connection that ended while the manifest was fetched gets no dialog.
      newerFirmwareListed(version).then(
        (newer) => newer && !attempt.aborted && setFirmwareOpen(true),
        () => undefined,
      );
    },
    [t, toast],
  );

  const session = useKeypadSession({ onVersion, onCleared: resetUndo, reconnectPlatform });
  const { connection, conn, deviceName, deviceSerial, firmwareVersion, battery, lockState } = session;

  useFirmwareMemory({
    version: firmwareVersion,
    serial: deviceSerial,
    name: deviceName,
    onChanged: () => toast(t("firmwareUpdatedRestartHint"), "info", { sticky: true }),
  });
  useUndoRedoKeys({ undo: () => void undo(), redo: () => void redo() });

  const { renew, disconnect } = session;
  const renewConnection = useCallback(
    (renewed: RpcConnection) => {
      resetUndo();
      renew(renewed);
    },
    [renew, resetUndo],
  );

  const onSave = useCallback(() => saveChanges(conn, t, toast), [conn, t, toast]);

  const onDiscard = useCallback(async () => {
    if (!conn) return false;
    const discarded = await discardChanges(conn, t, (text) => window.confirm(text));
    if (discarded) renewConnection(conn);
    return discarded;
  }, [conn, renewConnection, t]);

  const onResetSettings = useCallback(async () => {
    const done = await resetSettings(conn, t, toast);
    if (done && conn) renewConnection(conn);
    return done;
  }, [conn, renewConnection, t, toast]);

  const onDisconnect = useCallback(() => {
    disconnect();
    setConnectDismissed(false);
  }, [disconnect]);

  useTrayDisconnect(onDisconnect);

  const openConnect = useCallback(() => setConnectDismissed(false), []);

  return (
    <ConnectionContext.Provider value={connection}>
      <LockStateContext.Provider value={lockState}>
        <UndoRedoContext.Provider value={run}>
          <div data-testid="app-root" className="contents">
            <UnlockModal />
            <OnboardingGuide />
            <BootloaderRepairPanel value={BootloaderRepair}>
              <ConnectModal
                open={!conn && !firmwareOpen && !connectDismissed}
                transports={TRANSPORTS}
                onTransportCreated={session.connectTransport}
                onClose={() => setConnectDismissed(!session.currentConn())}
              />
            </BootloaderRepairPanel>
            {licenseWanted && (
              <Suspense fallback={null}>
                <LicenseNoticeModal open={licenseOpen} onClose={() => setLicenseOpen(false)} />
              </Suspense>
            )}
            <FirmwareUpdateModal
              open={firmwareOpen}
              onClose={() => setFirmwareOpen(false)}
              conn={conn}
              deviceSerial={deviceSerial}
              currentVersion={firmwareVersion}
              onRestored={() => {
                resetUndo();
                setReloadKey((key) => key + 1);
              }}
              onUpdated={(version) => {
                expectedVersion.current = version;
                session.setFirmwareVersion(version);
              }}
            />
            <MonitorControlsProvider capsule={CAPSULE_COMMANDS}>
              <div
                data-testid="app-frame"
                className="grid h-dvh max-h-dvh w-screen max-w-[100vw] grid-rows-[auto_1fr_auto] overflow-hidden bg-base-100 text-base-content"
              >
                <AppHeader
                  connectedDeviceLabel={deviceName}
                  firmwareVersion={firmwareVersion}
                  battery={battery}
                  onDisconnect={onDisconnect}
                  onResetSettings={onResetSettings}
                  onOpenFirmwareUpdate={() => setFirmwareOpen(true)}
                  onOpenConnect={openConnect}
                  onShowLicenseNotice={() => {
                    setLicenseWanted(true);
                    setLicenseOpen(true);
                  }}
                />
                <Keyboard
                  key={reloadKey}
                  canUndo={canUndo}
                  canRedo={canRedo}
                  onUndo={() => void undo()}
                  onRedo={() => void redo()}
                  connected={conn !== null}
                  deviceSerial={deviceSerial}
                  onConnect={openConnect}
                  onSave={onSave}
                  onDiscard={onDiscard}
                  presets={EDITOR_PRESETS}
                />
                <AppFooter />
              </div>
            </MonitorControlsProvider>
          </div>
        </UndoRedoContext.Provider>
      </LockStateContext.Provider>
    </ConnectionContext.Provider>
  );
}
