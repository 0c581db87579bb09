// Key values, their keypad encodings, the usage catalogue and the two key-value editors.
export * from "./keyValue";
export * from "./keyBinding";
export * from "./catalog";
export { HidOverrides, hid_usage_get_label } from "./hidLabels";
export { CONSUMER_ZH, HID_USAGE_ZH, KEYBOARD_ZH, hid_usage_get_label_zh, type HidUsageZh } from "./chineseLabels";
export {
  CONSUMER_PAGE,
  hidUsage,
  KEYBOARD_PAGE,
  UsagePages,
  hid_usage_page_and_id_from_usage,
  type HidUsage,
  type HidUsagePage,
} from "./usagePages";
export { KeyValueEditor, type KeyValueEditorProps } from "./KeyValueEditor";
export { HidUsagePicker, valueAllowedByPages, type AllowedUsagePage, type HidUsagePickerProps } from "./HidUsagePicker";
