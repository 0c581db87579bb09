// Lint rules of the UI, with the import boundaries between its folders.
import js from "@eslint/js";
import prettier from "eslint-config-prettier";
import jsxA11y from "eslint-plugin-jsx-a11y";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const SUBSYSTEMS = ["device", "keymap", "presets", "firmware", "monitor", "floating"];
const TESTS = ["**/*.test.{ts,tsx}", "**/testSupport/**"];

const testsOf = (folder) => TESTS.map((glob) => `src/${folder}/${glob}`);

/** An import that climbs out of its folder into one of `folders`, past that folder's index.ts. */
const pastIndex = (folders, { testSupport }) => ({
  regex: `^(\\.\\./)+(${folders.join("|")})/${testSupport ? "(?!testSupport/)" : ""}`,
  message: "Import a subsystem through its index.ts.",
});
const intoApp = { regex: "^(\\.\\./)+app(/|$)", message: "Only the app's own files import the app." };
const intoAnyFolder = {
  regex: `^(\\.\\./)+(${[...SUBSYSTEMS, "app"].join("|")})(/|$)`,
  message: "The toolkit imports no subsystem and not the app.",
};

const restrict = (files, patterns, ignores = []) => ({
  files,
  ignores,
  rules: { "no-restricted-imports": ["error", { patterns }] },
});

// The app composes everyone through their index.ts; a subsystem reaches another one the same way and never
// the app; the toolkit reaches none of them. Tests may also use another folder's testSupport.
const boundaries = [
  ...SUBSYSTEMS.flatMap((folder) => {
    const others = SUBSYSTEMS.filter((name) => name !== folder);
    return [
      restrict([`src/${folder}/**`], [pastIndex(others, { testSupport: false }), intoApp], TESTS),
      restrict(testsOf(folder), [pastIndex(others, { testSupport: true }), intoApp]),
    ];
  }),
  restrict(["src/app/**"], [pastIndex(SUBSYSTEMS, { testSupport: false })], TESTS),
  restrict(testsOf("app"), [pastIndex(SUBSYSTEMS, { testSupport: true })]),
  restrict(["src/toolkit/**"], [intoAnyFolder]),
];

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
