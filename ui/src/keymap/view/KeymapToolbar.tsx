// Undo, redo, save and discard, with the keypad's unsaved-changes flag on the save button.
import { Redo2, Save, Undo2, Undo } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useConnectedDeviceData, useSub } from "../../device";
import { play } from "../../toolkit/motion";
import { Tooltip } from "../../toolkit/Tooltip";
import { useI18n } from "../../toolkit/i18n";

export interface KeymapToolbarProps {
  canUndo: boolean;
  canRedo: boolean;
  onUndo?: () => void;
  onRedo?: () => void;
  onSave: () => Promise<boolean>;
  onDiscard: () => Promise<boolean>;
}

export const UNSAVED_TOPIC = "rpc_notification.keymap.unsavedChangesStatusChanged";

function useUnsavedChanges(): [boolean, (value: boolean) => void] {
  const [read] = useConnectedDeviceData(
    { keymap: { checkUnsavedChanges: true } },
    (answer) => answer.keymap?.checkUnsavedChanges === true,
  );
  const [flag, setFlag] = useState(false);
  useEffect(() => setFlag(read === true), [read]);
  useSub<boolean>(UNSAVED_TOPIC, (value) => setFlag(value === true));
  return [flag, setFlag];
}

function ToolButton({
  label,
  testId,
  disabled,
  onPress,
  children,
}: {
  label: string;
  testId: string;
  disabled: boolean;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        data-testid={testId}
        aria-label={label}
        disabled={disabled}
        onClick={onPress}
        className="relative flex size-9 items-center justify-center rounded-lg text-base-content/75 transition-colors outline-none enabled:hover:bg-base-200 enabled:hover:text-base-content focus-visible:ring-2 focus-visible:ring-primary disabled:opacity-35"
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function KeymapToolbar({ canUndo, canRedo, onUndo, onRedo, onSave, onDiscard }: KeymapToolbarProps) {
  const { t } = useI18n();
  const [unsaved, setUnsaved] = useUnsavedChanges();
  const saveIcon = useRef<HTMLSpanElement>(null);
  const dot = useRef<HTMLSpanElement>(null);

  useEffect(() => {
    if (unsaved)
      play(dot.current, [{ transform: "scale(0.7)" }, { transform: "scale(1.35)" }, { transform: "scale(1)" }], {
        duration: 420,
      });
  }, [unsaved]);

  const save = async () => {
    await play(saveIcon.current, [{ transform: "scale(1)" }, { transform: "scale(0.88)" }, { transform: "scale(1)" }], {
      duration: 180,
    })?.finished.catch(() => undefined);
    const saved = await onSave();
    if (saved === true) {
      setUnsaved(false);
      play(saveIcon.current, [{ transform: "scale(0.92)" }, { transform: "scale(1.14)" }, { transform: "scale(1)" }], {
        duration: 320,
      });
    } else {
      play(
        saveIcon.current,
        [
          { transform: "translateX(0)" },
          { transform: "translateX(-2px)" },
          { transform: "translateX(2px)" },
          { transform: "translateX(0)" },
        ],
        { duration: 220 },
      );
    }
  };

  return (
    <div
      data-testid="keymap-toolbar"
      className="flex items-center gap-0.5 rounded-xl border border-base-300 bg-base-100/90 p-1 shadow-sm backdrop-blur"
    >
      {onUndo && (
        <ToolButton label={t("undo")} testId="undo" disabled={!canUndo} onPress={onUndo}>
          <Undo2 size={18} aria-hidden />
        </ToolButton>
      )}
      {onRedo && (
        <ToolButton label={t("redo")} testId="redo" disabled={!canRedo} onPress={onRedo}>
          <Redo2 size={18} aria-hidden />
        </ToolButton>
      )}
      <span aria-hidden className="mx-1 h-5 w-px bg-base-300" />
      <ToolButton label={t("save")} testId="save" disabled={!unsaved} onPress={() => void save()}>
        <span ref={saveIcon} className="flex">
          <Save size={18} aria-hidden />
        </span>
        {unsaved && (
          <span
            ref={dot}
            data-testid="unsaved-dot"
            role="img"
            aria-label={t("unsavedChanges")}
            className="absolute top-1.5 right-1.5 size-2 rounded-full bg-amber-500 ring-2 ring-base-100"
          />
        )}
      </ToolButton>
      <ToolButton label={t("discard")} testId="discard" disabled={!unsaved} onPress={() => void onDiscard()}>
        <Undo size={18} aria-hidden />
      </ToolButton>
    </div>
  );
}
