// Firmware and application updates in the UI: manifests, version checks and the update dialog.
export * from "./updates";
export { newerFirmwareListed } from "./newerFirmwareListed";
export {
  LAST_FIRMWARE_KEY_PREFIX,
  rememberFirmware,
  useFirmwareMemory,
  type FirmwareMemoryOptions,
} from "./useFirmwareMemory";
export { useUpdateAvailability, type UpdateAvailability } from "./useUpdateAvailability";
export { FirmwareUpdateModal, type FirmwareUpdateModalProps } from "./FirmwareUpdateModal";
export { ClientUpdateModal, type ClientUpdateModalProps } from "./ClientUpdateModal";
