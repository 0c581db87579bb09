// The application's own update: the update dialog and the download page.
export { ClientUpdateModal, type ClientUpdateModalProps } from "./ClientUpdateModal";
export { detectPlatform, type ClientPlatform } from "./detectPlatform";
export { findInstaller } from "./findInstaller";
export { getCurrentVersion, loadManifest } from "./updateCheck";
export { DownloadPage } from "./downloadPage/DownloadPage";
