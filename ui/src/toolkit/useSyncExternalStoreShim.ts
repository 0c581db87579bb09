// React has its own useSyncExternalStore; the libraries' CommonJS shim for older React would only add a
// second module format (and its runtime chunk) to the bundle.
export { useSyncExternalStore } from "react";
