// The main window's root: owns the keypad connection, its lock state, the edit history and the keypad actions.
import { useCallback, useEffect, useRef, useState } from "react";
import { ConnectionContext, ConnectModal, LockStateContext, core_LockState, type ConnectionContextValue, type RpcTransport } from "../device";
import { FirmwareUpdateModal } from "../firmware/FirmwareUpdateModal";
import { Keyboard } from "../keymap/Keyboard";
import { UndoRedoContext, useUndoRedo } from "../keymap/undoRedo";
import { MonitorControlsProvider } from "../monitor/MonitorControlsProvider";
import { AppFooter } from "./AppFooter";
import { newerFirmwareListed } from "../firmware/newerFirmwareListed";
import { connect, HANDSHAKE_FAILED_REASON, type Battery } from "../device/session/handshake";
import { discardChanges, resetSettings, saveChanges } from "../device/session/keypadActions";
import { TRANSPORTS } from "../device/session/transports";
import { useAutoReconnect, type ReconnectPlatform } from "../device/session/useAutoReconnect";
import { useBatteryReads } from "../device/session/useBatteryReads";
import { useFirmwareMemory } from "../firmware/useFirmwareMemory";
import { useLockState } from "../device/session/useLockState";
import { useUndoRedoKeys } from "./useUndoRedoKeys";
import { AppHeader } from "./header/AppHeader";
import { LicenseNoticeModal } from "./header/LicenseNoticeModal";
import { OnboardingGuide } from "./header/OnboardingGuide";
import { UnlockModal } from "./header/UnlockModal";
import { useI18n } from "../toolkit/i18n";
import { useToast } from "../toolkit/toast";

export const USER_DISCONNECTED_REASON = "User disconnected";

export interface AppProps {
  /** Replaces the desktop's reconnect platform; for tests. */
  reconnectPlatform?: ReconnectPlatform;
}

export function App({ reconnectPlatform }: AppProps = {}) {
  const { t } = useI18n();
  const toast = useToast();

  const [connection, setConnection] = useState<ConnectionContextValue>({ conn: null });
  const [deviceName, setDeviceName] = useState<string | undefined>();
  const [deviceSerial, setDeviceSerial] = useState<string | undefined>();
  const [firmwareVersion, setFirmwareVersion] = useState<string | undefined>();
  const [battery, setBattery] = useState<Battery | undefined>();
  const [lockState, setLockState] = useLockState(connection);

  const onEditError = useCallback(
    (error: unknown) => {
      console.error("Edit failed", error);
      toast(t("editFailed"), "error");
    },
    [t, toast],
  );
  const [run, undo, redo, canUndo, canRedo, resetUndo] = useUndoRedo(onEditError);

  const [licenseOpen, setLicenseOpen] = useState(false);
  const [firmwareOpen, setFirmwareOpen] = useState(false);
  const [connectDismissed, setConnectDismissed] = useState(false);
  const [reloadKey, setReloadKey] = useState(0);
  const [connectionController, setConnectionController] = useState(() => new AbortController());
  const attemptController = useRef<AbortController | null>(null);
  const expectedVersion = useRef<string | undefined>(undefined);
  const userDisconnected = useRef(false);
  const hasBeenConnected = useRef(false);
  // Answers that arrive after the connection changed must not bring an old connection back.
  const latestConnection = useRef(connection);
  latestConnection.current = connection;
  const conn = connection.conn;

  const onVersion = useCallback(
    (version: string | undefined, attempt: AbortController, onSuccess?: () => void) => {
      onSuccess?.();
      const expected = expectedVersion.current;
      expectedVersion.current = undefined;
      if (expected && version && expected !== version) toast(t("firmwareVersionMismatch"), "error");
      if (!version) return;
      // A connection that ended while the manifest was fetched gets no dialog.
      newerFirmwareListed(version).then(
        (newer) => newer && !attempt.signal.aborted && setFirmwareOpen(true),
        () => undefined,
      );
    },
    [t, toast],
  );

  const onNewTransport = useCallback(
    async (transport: RpcTransport, onSuccess?: () => void): Promise<boolean> => {
      attemptController.current?.abort();
      const controller = new AbortController();
      attemptController.current = controller;
      setConnectionController(controller);
      try {
        return await connect(
          transport,
          setConnection,
          setDeviceName,
          setDeviceSerial,
          setFirmwareVersion,
          setBattery,
          controller.signal,
          () => toast(t("connectFailed"), "error"),
          (version) => onVersion(version, controller, onSuccess),
        );
      } catch (e) {
        console.error("Failed to create RPC connection", e);
        controller.abort(HANDSHAKE_FAILED_REASON);
        transport.abortController.abort(HANDSHAKE_FAILED_REASON);
        toast(t("connectFailed"), "error");
        return false;
      }
    },
    [onVersion, t, toast],
  );

  useEffect(() => {
    if (connection.conn) return;
    resetUndo();
    setDeviceName(undefined);
    setDeviceSerial(undefined);
    setFirmwareVersion(undefined);
    setBattery(undefined);
    setLockState(core_LockState.VANTREL_STUDIO_CORE_LOCK_STATE_UNLOCKED);
  }, [connection, resetUndo, setLockState]);

  useBatteryReads(conn, setBattery);
  useFirmwareMemory(firmwareVersion, deviceSerial, deviceName, () =>
    toast(t("firmwareUpdatedRestartHint"), "info", { sticky: true }),
  );
  useUndoRedoKeys({ undo: () => void undo(), redo: () => void redo(), canUndo, canRedo });
  useAutoReconnect(conn, onNewTransport, { userDisconnected, hasBeenConnected }, t, toast, reconnectPlatform);

  /** Hands the same connection out again, so every reader loads its data anew. */
  const renewConnection = useCallback(
    (renewed: NonNullable<ConnectionContextValue["conn"]>) => {
      resetUndo();
      if (latestConnection.current.conn === renewed) setConnection({ conn: renewed });
    },
    [resetUndo],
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
    if (conn) {
      userDisconnected.current = true;
      conn.request_writable.close().catch((e) => console.error("Failed to close RPC request stream", e));
    }
    connectionController.abort(USER_DISCONNECTED_REASON);
    setConnectionController(new AbortController());
    setConnection({ conn: null });
    setConnectDismissed(false);
  }, [conn, connectionController]);

  const openConnect = useCallback(() => setConnectDismissed(false), []);

  return (
    <ConnectionContext.Provider value={connection}>
      <LockStateContext.Provider value={lockState}>
        <UndoRedoContext.Provider value={run}>
          <div data-testid="app-root" className="contents">
          <UnlockModal />
          <OnboardingGuide />
          <ConnectModal
            open={!conn && !firmwareOpen && !connectDismissed}
            transports={TRANSPORTS}
            onTransportCreated={onNewTransport}
            onClose={() => setConnectDismissed(!latestConnection.current.conn)}
          />
          <LicenseNoticeModal open={licenseOpen} onClose={() => setLicenseOpen(false)} />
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
              setFirmwareVersion(version);
            }}
          />
          <MonitorControlsProvider>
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
                onShowLicenseNotice={() => setLicenseOpen(true)}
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
