// The studio RPC in the UI: frame codec, messages, client, notifications and transports.
export * from "./framing";
export * from "./generated/studio";
export * from "./rpcErrors";
export * from "./transport";
export {
  create_rpc_connection,
  reject_all_pending,
  type RpcConnection,
  type RpcConnectionOptions,
} from "./rpcConnection";
export { call_rpc, RPC_TIMEOUT_MS, type CallRpcOptions, type RpcRequest } from "./callRpc";
export { listen_for_notifications, notificationTopic, NOTIFICATION_TOPIC } from "./notifications";
export { emitter, publish, useSub, type TopicHandler } from "./topicBus";
export { ConnectionContext, LockStateContext, type ConnectionContextValue } from "./contexts";
export {
  useConnectedDeviceData,
  type ConnectedDeviceDataOptions,
  type DeviceDataStatus,
} from "./useConnectedDeviceData";
export * from "./serialCommands";
export { connect as connectSerialTransport, sendDataBody, FAILED_TO_CONNECT_TEXT } from "./serialTransport";
export {
  connect as connectWebSerial,
  webSerial,
  KEYPAD_USB_VENDOR_ID,
  KEYPAD_USB_PRODUCT_ID,
  OPEN_FAILED_TEXT,
} from "./webSerialTransport";
export {
  SERIAL_TRANSPORT_ENTRY,
  WEB_SERIAL_TRANSPORT_ENTRY,
  availableTransports,
  type PickAndConnect,
  type TransportEntry,
} from "./transportEntries";
export { DeviceList, type DeviceListProps } from "./DeviceList";
export { SimpleDevicePicker, type SimpleDevicePickerProps } from "./SimpleDevicePicker";
export { ConnectOptions, type ConnectOptionsProps } from "./ConnectOptions";
export { ConnectModal, type ConnectModalProps } from "./ConnectModal";
export { NoTransportsOptionsPrompt } from "./NoTransportsOptionsPrompt";
export { failureText } from "./failureText";
export { batteryOf, serialHex, HANDSHAKE_FAILED_REASON, HANDSHAKE_TIMEOUT_MS, type Battery } from "./session/handshake";
export {
  discardChanges,
  errorText,
  resetSettings,
  saveChanges,
  SETTINGS_RESET_TIMEOUT_MS,
} from "./session/keypadActions";
export {
  AUTO_RECONNECT_DISABLED,
  autoReconnectDisabled,
  FIRST_RECONNECT_DELAY_MS,
  RECONNECT_INTERVAL_MS,
  RECONNECT_WINDOW_MS,
  TRANSPORTS,
} from "./session/transports";
export {
  DESKTOP_RECONNECT,
  RECONNECT_CANCELLED_REASON,
  reconnectTarget,
  useAutoReconnect,
  type AutoReconnectOptions,
  type NewTransportHandler,
  type ReconnectFlags,
  type ReconnectPlatform,
} from "./session/useAutoReconnect";
export { BATTERY_FIRST_READ_MS, BATTERY_READ_INTERVAL_MS, useBatteryReads } from "./session/useBatteryReads";
export { LOCK_STATE_TOPIC, useLockState } from "./session/useLockState";
export {
  USER_DISCONNECTED_REASON,
  useKeypadSession,
  type KeypadSession,
  type KeypadSessionOptions,
} from "./session/useKeypadSession";
