// Lint rules of the UI, with the import boundaries between its folders.
import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import jsxA11y from "eslint-plugin-jsx-a11y";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The UI's folders from the top down. A folder imports only folders below it, a subsystem through its index.ts;
// what a host shows of a folder above it comes in through a slot from the app.
const ORDER = ["app", "clientUpdate", "firmware", "presets", "keymap", "floating", "monitor", "device", "toolkit"];
const SUBSYSTEMS = ORDER.filter((folder) => folder !== "app" && folder !== "toolkit");
const TESTS = ["**/*.test.{ts,tsx}", "**/testSupport/**"];

const testsOf = (folder) => TESTS.map((glob) => `src/${folder}/${glob}`);

/** An import that climbs out of its folder into one of `folders`, past that folder's index.ts. */
const pastIndex = (folders, { testSupport }) => ({
  regex: `^(\\.\\./)+(${folders.join("|")})/${testSupport ? "(?!testSupport/)" : ""}`,
  message: "Import a subsystem through its index.ts.",
});
/** An import into a folder above `folder` in the order. */
const upward = (folder) => ({
  regex: `^(\\.\\./)+(${ORDER.slice(0, ORDER.indexOf(folder)).join("|")})(/|$)`,
  message:
    `${folder} imports only the folders below it (${ORDER.join(" > ")}): ` +
    "move what both need down, or let the app hand it in through a slot.",
});

const restrict = (files, patterns, ignores = []) => ({
  files,
  ignores,
  rules: { "no-restricted-imports": ["error", { patterns }] },
});

// Tests keep the order too; they may also use the testSupport of a folder below theirs.
const boundaries = ORDER.flatMap((folder) => {
  const below = SUBSYSTEMS.filter((name) => ORDER.indexOf(name) > ORDER.indexOf(folder));
  const patterns = (testSupport) => [
    ...(folder === "app" ? [] : [upward(folder)]),
    ...(below.length > 0 ? [pastIndex(below, { testSupport })] : []),
  ];
  return [restrict([`src/${folder}/**`], patterns(false), TESTS), restrict(testsOf(folder), patterns(true))].filter(
    (block) => block.rules["no-restricted-imports"][1].patterns.length > 0,
  );
});

export default tseslint.config(
  { ignores: ["dist/", "test-results/", "src/device/generated/"] },
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  js.configs.recommended,
  tseslint.configs.recommended,
  jsxA11y.flatConfigs.recommended,
  {
    // The two classic hook rules; the compiler-based ones would reject the latest-value refs the code relies on.
    plugins: { "react-hooks": reactHooks },
    rules: { "react-hooks/rules-of-hooks": "error", "react-hooks/exhaustive-deps": "error" },
  },
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: { "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }] },
  },
  {
    // A tooltip's anchor takes focus so that keyboard users can read the tooltip too.
    rules: { "jsx-a11y/no-noninteractive-tabindex": ["error", { roles: ["tabpanel", "img", "status", "note"] }] },
  },
  ...boundaries,
  prettier,
);
