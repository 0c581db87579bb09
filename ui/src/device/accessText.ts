import { fillPlaceholder, zh, type Translate } from "../toolkit/i18n";

// The back end writes its texts for a serial port that refuses the user in Chinese, the same words as
// the Chinese dictionary entries; the page shows them in its own language.
const PORT = "{port}";
const [NO_ACCESS_HEAD, NO_ACCESS_TAIL] = zh.serialNoAccessHowTo.split(PORT);
const NO_ACCESS_LABEL_TAIL = ` · ${zh.serialNoAccess}`;

/** The port named by the back end's permission-denied text, or null when the text is another one. */
export function noAccessPort(text: string | null | undefined): string | null {
  if (!text || !text.startsWith(NO_ACCESS_HEAD) || !text.endsWith(NO_ACCESS_TAIL)) return null;
  const port = text.slice(NO_ACCESS_HEAD.length, text.length - NO_ACCESS_TAIL.length);
  return port === "" ? null : port;
}

/** A failure text in the page's language when it is the permission-denied one, else unchanged. */
export function localizeAccessText(text: string, t: Translate): string {
  const port = noAccessPort(text);
  return port === null ? text : fillPlaceholder(t("serialNoAccessHowTo"), PORT, port);
}

/** A device row's label in the page's language when it names a refused keypad, else unchanged. */
export function localizeAccessLabel(label: string, t: Translate): string {
  if (!label.endsWith(NO_ACCESS_LABEL_TAIL)) return label;
  return `${label.slice(0, label.length - NO_ACCESS_LABEL_TAIL.length)} · ${t("serialNoAccess")}`;
}
