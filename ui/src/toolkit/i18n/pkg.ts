import { name, version } from "../../../package.json";

/** The UI's own package description; the version stands for the application outside the desktop shell. */
export const pkg = { name, version } as const;
