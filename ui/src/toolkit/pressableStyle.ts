// The pages' security policy refuses inline style elements, and react-aria adds one (touch-action for
// pressable elements) unless an element with its id is already there: the rule lives in app.css instead,
// and this marker tells react-aria so.
const PRESSABLE_STYLE_ID = "react-aria-pressable-style";

export function markPressableStyleProvided(doc: Document = document): void {
  if (doc.getElementById(PRESSABLE_STYLE_ID)) return;
  const marker = doc.createElement("meta");
  marker.id = PRESSABLE_STYLE_ID;
  doc.head.append(marker);
}
