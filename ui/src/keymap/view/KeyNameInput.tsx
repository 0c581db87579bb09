// A key's name, at most 15 bytes of UTF-8; committed when the field is left.
import { useEffect, useId, useState } from "react";
import { useI18n } from "../../toolkit/i18n";
import { utf8ByteLength } from "../utf8";

export const KEY_NAME_MAX_BYTES = 15;

export interface KeyNameInputProps {
  name: string;
  onCommit: (name: string) => void;
  placeholder?: string;
  disabled?: boolean;
  id?: string;
}

export function KeyNameInput({ name, onCommit, placeholder, disabled, id }: KeyNameInputProps) {
  const { t } = useI18n();
  const [text, setText] = useState(name);
  const counterId = useId();
  useEffect(() => setText(name), [name]);
  const bytes = utf8ByteLength(text);
  const tooLong = bytes > KEY_NAME_MAX_BYTES;

  const commit = () => {
    if (!disabled && !tooLong && text !== name) onCommit(text);
  };

  return (
    <div className="flex min-w-0 flex-1 items-center gap-3">
      <input
        id={id}
        data-testid="key-name-input"
        type="text"
        value={text}
        placeholder={placeholder}
        disabled={disabled}
        aria-invalid={tooLong || undefined}
        aria-describedby={counterId}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter" && !event.nativeEvent.isComposing) event.currentTarget.blur();
        }}
        className={`h-9 min-w-0 flex-1 rounded-lg border bg-base-100 px-3 text-sm outline-none transition-colors focus:ring-2 disabled:opacity-50 ${
          tooLong
            ? "border-error text-error focus:ring-error/30"
            : "border-base-300 focus:border-primary focus:ring-primary/25"
        }`}
      />
      <span
        id={counterId}
        data-testid="key-name-bytes"
        className={`shrink-0 text-xs tabular-nums ${tooLong ? "text-error" : "text-base-content/55"}`}
      >
        {`${bytes}/${KEY_NAME_MAX_BYTES} ${t("keyNameBytes")}`}
      </span>
    </div>
  );
}
