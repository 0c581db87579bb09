// The firmware project's documentation site.
export const FIRMWARE_DOCS_SITE = "https://vantrel.dev";
export const STUDIO_UNLOCK_DOC_URL = `${FIRMWARE_DOCS_SITE}/docs/keymaps/behaviors/studio-unlock`;
