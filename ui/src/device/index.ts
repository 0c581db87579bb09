// The studio RPC in the UI: frame codec, messages, client, notifications and transports.
export * from "./framing";
export * from "./generated/studio";
export * from "./rpcErrors";
export * from "./transport";
export { create_rpc_connection, reject_all_pending, type RpcConnection, type RpcConnectionOptions } from "./rpcConnection";
export { call_rpc, RPC_TIMEOUT_MS, type CallRpcOptions, type RpcRequest } from "./callRpc";
export { listen_for_notifications, notification_topic, NOTIFICATION_TOPIC } from "./notifications";
export { emitter, publish, useSub, type TopicHandler } from "./topicBus";
export { ConnectionContext, LockStateContext, type ConnectionContextValue } from "./contexts";
export { useConnectedDeviceData, type DeviceDataStatus } from "./useConnectedDeviceData";
export * from "./serialCommands";
export { connect as serial_connect_transport, send_data_body, FAILED_TO_CONNECT_TEXT } from "./serialTransport";
export {
  connect as web_serial_connect,
  web_serial,
  KEYPAD_USB_VENDOR_ID,
  KEYPAD_USB_PRODUCT_ID,
  OPEN_FAILED_TEXT,
} from "./webSerialTransport";
export {
  SERIAL_TRANSPORT_ENTRY,
  WEB_SERIAL_TRANSPORT_ENTRY,
  available_transports,
  type PickAndConnect,
  type TransportEntry,
} from "./transportEntries";
export { DeviceList, type DeviceListProps } from "./DeviceList";
export { SimpleDevicePicker, type SimpleDevicePickerProps } from "./SimpleDevicePicker";
export { ConnectOptions, type ConnectOptionsProps } from "./ConnectOptions";
export { ConnectModal, type ConnectModalProps } from "./ConnectModal";
export { noTransportsOptionsPrompt } from "./noTransportsOptionsPrompt";
