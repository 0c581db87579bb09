// Names and clears the keypad's four Bluetooth channels.
import { useCallback, useEffect, useRef, useState } from "react";
import { call_rpc, type core_BleProfilesResponse, type RpcConnection } from "../../device";
import { useI18n, type DictionaryKey } from "../../toolkit/i18n";
import { GenericModal, useModalRef } from "../../toolkit/modal";
import {
  CHANNEL_COUNT,
  CHANNEL_READ_TIMEOUT_MS,
  NAME_INPUT_LIMIT,
  bleNameValid,
  namesChanged,
  namesFrom,
  saveChangedProfileNames,
} from "./bleProfiles";
import { DANGER_BUTTON, PRIMARY_BUTTON, SECONDARY_BUTTON, SMALL_BUTTON } from "./buttonStyles";

export interface BleProfilesModalProps {
  open: boolean;
  conn: RpcConnection | null;
  onClose: () => void;
}

const EMPTY_NAMES = ["", "", "", ""];
const CHANNELS = [...Array(CHANNEL_COUNT).keys()];
const bit = (mask: number, index: number) => (mask & (1 << index)) !== 0;

async function writeName(conn: RpcConnection, index: number, name: string): Promise<void> {
  const answer = await call_rpc(conn, { core: { setBleProfileName: { index, name } } });
  if (answer.core?.setBleProfileName !== true) throw new Error("name refused");
}

export function BleProfilesModal({ open, conn, onClose }: BleProfilesModalProps) {
  const { t, lang } = useI18n();
  const [profiles, setProfiles] = useState<core_BleProfilesResponse | null>(null);
  const [editedNames, setEditedNames] = useState<string[]>(EMPTY_NAMES);
  const [savedNames, setSavedNames] = useState<string[]>(EMPTY_NAMES);
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<DictionaryKey | null>(null);
  const [status, setStatus] = useState<DictionaryKey | null>(null);
  const [confirming, setConfirming] = useState<number | null>(null);
  const ref = useModalRef({ open, closeOnOutside: false, userClosable: !busy });

  // Only the newest load may set the dialog's state: a slow answer for an older connection is dropped.
  const loadRun = useRef(0);
  const load = useCallback(
    async (keepEdits: boolean): Promise<boolean> => {
      const run = ++loadRun.current;
      if (!conn) {
        setProfiles(null);
        setError("bleProfilesDisconnected");
        return false;
      }
      setLoading(true);
      setError(null);
      try {
        const answer = await call_rpc(conn, { core: { getBleProfiles: true } }, { timeoutMs: CHANNEL_READ_TIMEOUT_MS });
        if (run !== loadRun.current) return false;
        const loaded = answer.core?.getBleProfiles;
        if (!loaded) throw new Error("no Bluetooth profiles in the answer");
        const names = namesFrom(loaded);
        setProfiles(loaded);
        setSavedNames(names);
        if (!keepEdits) setEditedNames(names);
        return true;
      } catch {
        if (run !== loadRun.current) return false;
        setProfiles(null);
        setError("bleProfilesUnsupported");
        return false;
      } finally {
        if (run === loadRun.current) setLoading(false);
      }
    },
    [conn],
  );

  useEffect(() => {
    if (!open) {
      setConfirming(null);
      return;
    }
    setStatus(null);
    void load(false);
  }, [open, load, lang]);

  const save = async () => {
    if (!conn || busy || !profiles) return;
    const trimmed = editedNames.map((name) => name.trim());
    if (!trimmed.every(bleNameValid)) {
      setError("bleProfilesNameInvalid");
      return;
    }
    setBusy(true);
    setSaving(true);
    setError(null);
    setStatus(null);
    try {
      const result = await saveChangedProfileNames(savedNames, editedNames, (index, name) =>
        writeName(conn, index, name),
      );
      setSavedNames(result.savedNames);
      if (result.failedIndex !== null) {
        const wroteSome = result.savedNames.some((name, i) => name !== savedNames[i]);
        setError(wroteSome ? "bleProfilesSavePartial" : "bleProfilesSaveFailed");
      } else if (await load(false)) {
        setStatus("bleProfilesSaved");
      } else {
        setError("bleProfilesSaveFailed");
      }
    } catch {
      setError("bleProfilesSaveFailed");
    } finally {
      setSaving(false);
      setBusy(false);
    }
  };

  const clear = async (index: number) => {
    if (!conn || busy || !profiles) return;
    setBusy(true);
    setError(null);
    setStatus(null);
    try {
      const answer = await call_rpc(conn, { core: { clearBleProfile: index } });
      if (answer.core?.clearBleProfile !== true) throw new Error("clear refused");
      setConfirming(null);
      await load(true);
    } catch {
      setError("bleProfilesClearFailed");
    } finally {
      setBusy(false);
    }
  };

  const edit = (index: number, name: string) => {
    setEditedNames((names) => names.map((old, i) => (i === index ? name : old)));
    setStatus(null);
  };

  const stateOf = (index: number): DictionaryKey => {
    if (!profiles) return "bleProfilesUnpaired";
    if (bit(profiles.connectedMask, index)) return "bleProfilesConnected";
    if (bit(profiles.bondedMask, index)) return "bleProfilesNotConnected";
    return "bleProfilesUnpaired";
  };

  return (
    <GenericModal ref={ref} size="md" title={t("bleProfilesTitle")} onClose={busy ? undefined : onClose}>
      <div data-testid="ble-profiles-modal" className="flex flex-col gap-4 text-sm">
        <p className="text-base-content/70">{t("bleProfilesHint")}</p>
        {loading && <p className="text-base-content/60">{t("bleProfilesLoading")}</p>}
        {error && (
          <p role="alert" data-testid="ble-profiles-error" className="text-error">
            {t(error)}
          </p>
        )}
        {status && (
          <p role="status" data-testid="ble-profiles-status" className="text-success">
            {t(status)}
          </p>
        )}
        {profiles && (
          <div className="grid gap-3 sm:grid-cols-2">
            {CHANNELS.map((index) => {
              const label = `${t("bleProfilesChannel")} ${index + 1}`;
              return (
                <section
                  key={index}
                  data-testid={`ble-channel-${index + 1}`}
                  className="flex flex-col gap-2 rounded-xl border border-base-300 p-3"
                >
                  <div className="flex items-center justify-between gap-2">
                    <h3 className="flex items-center gap-2 font-medium">
                      {label}
                      {profiles.activeIndex === index && (
                        <span className="rounded-full bg-primary/15 px-2 py-0.5 text-xs font-normal text-primary">
                          {t("bleProfilesActive")}
                        </span>
                      )}
                    </h3>
                    <span className="text-xs text-base-content/60">{t(stateOf(index))}</span>
                  </div>
                  <input
                    type="text"
                    aria-label={label}
                    value={editedNames[index]}
                    maxLength={NAME_INPUT_LIMIT}
                    disabled={busy}
                    onChange={(event) => edit(index, event.target.value)}
                    className="h-9 rounded-lg border border-base-300 bg-base-100 px-3 text-sm text-base-content outline-none focus:border-primary disabled:opacity-60"
                  />
                  {confirming === index ? (
                    <div className="flex flex-wrap items-center gap-2" data-testid={`ble-clear-confirm-${index + 1}`}>
                      <span className="mr-auto text-xs">
                        {t("bleProfilesClearConfirm")} {index + 1}？
                      </span>
                      <button
                        type="button"
                        className={SMALL_BUTTON}
                        disabled={busy}
                        onClick={() => setConfirming(null)}
                      >
                        {t("cancel")}
                      </button>
                      <button
                        type="button"
                        className={`${DANGER_BUTTON} h-7 px-2.5 text-xs`}
                        disabled={busy}
                        onClick={() => void clear(index)}
                      >
                        {t("bleProfilesConfirm")}
                      </button>
                    </div>
                  ) : (
                    <button
                      type="button"
                      className={`${SMALL_BUTTON} self-start`}
                      disabled={busy || !bit(profiles.bondedMask, index)}
                      onClick={() => setConfirming(index)}
                    >
                      {t("bleProfilesClear")}
                    </button>
                  )}
                </section>
              );
            })}
          </div>
        )}
        <div className="flex justify-end gap-2 pt-2">
          <button type="button" className={SECONDARY_BUTTON} disabled={busy} onClick={onClose}>
            {t("close")}
          </button>
          {profiles && (
            <button
              type="button"
              data-testid="ble-profiles-save"
              className={PRIMARY_BUTTON}
              disabled={busy || loading || !namesChanged(savedNames, editedNames)}
              onClick={() => void save()}
            >
              {t(saving ? "bleProfilesSaving" : "bleProfilesSave")}
            </button>
          )}
        </div>
      </div>
    </GenericModal>
  );
}
