// The firmware update and the bootloader rescue in the real application: the loopback store that serves
// the signed firmware manifest and both images, each answer of which a test can hold part-way.
import { sha256Hex, startHoldingStore } from "./loopbackStore.mjs";
import { mainImage, settingsResetImage } from "../fixtures/uf2/images.mjs";

export const RESET_FILE = "settings_reset-nrfmicro_13-fw.uf2";
export const MAIN_FILE = "quorin_ac-nrfmicro_13-fw.uf2";
export const RESET_PATH = `/Lumivorne/fw/${RESET_FILE}`;
export const MAIN_PATH = `/Lumivorne/fw/${MAIN_FILE}`;
export const MANIFEST_KEY = "Lumivorne/fw/latest.json";
export const MANIFEST_PATH = `/${MANIFEST_KEY}`;
export const OLD_VERSION = "fw-20261101";
export const NEW_VERSION = "fw-20261201";

// A main image of 7 MiB, near the 8 MiB the store may send: the size real firmware grows to.
export const LARGE_MAIN_BLOCKS = (7 << 20) / 512;

/**
 * A holding store (loopbackStore.mjs) with both images, of `blocks` UF2 blocks each (the main image of
 * `mainBlocks`), and the manifest that lists them. `hold(path)` holds the next answers for the path
 * part-way, until `release(path)`.
 */
export async function firmwareStore({ blocks, mainBlocks = blocks } = {}) {
  const store = await startHoldingStore();
  const images = {
    [RESET_PATH]: settingsResetImage({ blocks }),
    [MAIN_PATH]: mainImage(NEW_VERSION, { blocks: mainBlocks }),
  };
  const manifest = {
    version: NEW_VERSION,
    capabilities: { settings_reset_auto_bootloader: true },
    files: [
      { name: RESET_FILE, sha256: sha256Hex(images[RESET_PATH]) },
      { name: MAIN_FILE, sha256: sha256Hex(images[MAIN_PATH]) },
    ],
  };
  for (const [path, bytes] of Object.entries(images)) store.put(path, bytes);
  store.publishManifest(MANIFEST_KEY, manifest);
  store.hold = (path) =>
    path === MANIFEST_PATH
      ? store.publishManifest(MANIFEST_KEY, manifest, { holdAfter: 16 })
      : store.put(path, images[path], { holdAfter: 256 });
  store.images = images;
  return store;
}
