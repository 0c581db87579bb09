// Stand-in for the keymap editor, which is built separately: it offers its toolbar's actions.
import { useI18n } from "../toolkit/i18n";

export interface KeyboardProps {
  canUndo: boolean;
  canRedo: boolean;
  onUndo: () => void;
  onRedo: () => void;
  connected: boolean;
  deviceSerial?: string;
  onConnect: () => void;
  onSave: () => Promise<boolean>;
  onDiscard: () => Promise<boolean>;
}

export function Keyboard({ canUndo, canRedo, onUndo, onRedo, connected, onConnect, onSave, onDiscard }: KeyboardProps) {
  const { t } = useI18n();
  const button = "rounded-md border border-base-300 px-3 py-1 text-sm enabled:hover:bg-base-200 disabled:opacity-50";
  if (!connected) {
    return (
      <section data-testid="keyboard" className="flex flex-col items-center justify-center gap-3 p-6 text-center">
        <p className="text-base font-medium">{t("notConnectedTitle")}</p>
        <p className="max-w-md text-sm text-base-content/70">{t("notConnectedDesc")}</p>
        <button type="button" data-testid="keyboard-connect" className={button} onClick={onConnect}>
          {t("connectDevice")}
        </button>
      </section>
    );
  }
  return (
    <section data-testid="keyboard" className="flex items-start justify-center gap-2 p-4">
      <button type="button" data-testid="undo" className={button} disabled={!canUndo} onClick={onUndo}>
        {t("undo")}
      </button>
      <button type="button" data-testid="redo" className={button} disabled={!canRedo} onClick={onRedo}>
        {t("redo")}
      </button>
      <button type="button" data-testid="save" className={button} onClick={() => void onSave()}>
        {t("save")}
      </button>
      <button type="button" data-testid="discard" className={button} onClick={() => void onDiscard()}>
        {t("discard")}
      </button>
    </section>
  );
}
