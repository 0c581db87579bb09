// The short text drawn under a key's name: what the key sends, as the pickers would show it.
import type { behaviors_GetBehaviorDetailsResponse, keymap_BehaviorBinding } from "../../device";
import { behaviorNameZh, macroDisplayName, toBehaviorLabel, type MacroChoice } from "../behaviors";
import { keyValueRoleIds, type BehaviorRoles } from "../behaviorRoles";
import {
  CONSUMER_PAGE,
  hidUsage,
  KEYBOARD_PAGE,
  keyValueCatalog,
  keyValueId,
  keyValuesFromBinding,
  labelForValue,
  sameKeyValue,
  type KeyValue,
  type KeyValueOption,
} from "../keyValues";

export interface CaptionContext {
  behaviors: Map<number, behaviors_GetBehaviorDetailsResponse>;
  roles: BehaviorRoles;
  macros: MacroChoice[];
  chinese: boolean;
}

const OWN_LABEL = /^(?:[A-Z0-9]|F\d{1,2})$/;
const PICTOGRAPH = /\p{Extended_Pictographic}/u;

/** In Chinese a key's tile label; in English letters, digits and function keys by theirs, others by name. */
function keyLabel(value: KeyValue, catalog: KeyValueOption[], chinese: boolean): string {
  const option = catalog.find((o) => sameKeyValue(o, value));
  if (option && (chinese || OWN_LABEL.test(option.tileLabel))) return option.tileLabel;
  const label = labelForValue(value, catalog, chinese);
  if (!PICTOGRAPH.test(label) || value.kind === "apple_fn") return label;
  // Not every font draws these pictographs; the usage's own name always reads.
  return hidUsage(value.kind === "key" ? KEYBOARD_PAGE : CONSUMER_PAGE, value.id)?.name ?? label;
}

function keyValuesCaption(binding: keymap_BehaviorBinding, { roles, chinese }: CaptionContext): string | undefined {
  const values = keyValuesFromBinding(binding, keyValueRoleIds(roles));
  if (values === undefined) return undefined;
  const catalog = keyValueCatalog(roles.appleFn !== undefined);
  // A modifier whose own bit is set comes twice; the caption names it once.
  const distinct = [...new Map(values.map((v) => [keyValueId(v), v])).values()];
  return distinct.map((value) => keyLabel(value, catalog, chinese)).join(" + ");
}

export function bindingCaption(binding: keymap_BehaviorBinding | undefined, context: CaptionContext): string {
  if (!binding || binding.behaviorId === 0) return "";
  const keys = keyValuesCaption(binding, context);
  if (keys !== undefined) return keys;
  const { roles, macros, chinese } = context;
  if (binding.behaviorId === roles.userMacro) {
    const macro = macros.find((m) => m.id === binding.param1) ?? { id: binding.param1, name: "" };
    return macroDisplayName(macro, chinese);
  }
  const details = context.behaviors.get(binding.behaviorId);
  if (!details) return "";
  if (!chinese) return details.displayName;
  // The short label of the firmware node fits a key better than the palette's longer Chinese name.
  const identifier = details.identifier.trim();
  const short = identifier ? toBehaviorLabel(identifier) : identifier;
  if (short && short !== identifier) return short;
  return behaviorNameZh(details.displayName, details.identifier) ?? details.displayName;
}
