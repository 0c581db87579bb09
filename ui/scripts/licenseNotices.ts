// Gathers the licence texts of what the program ships: the npm packages in the built bundle (read from
// their own folders) and the native libraries it links (read from their Debian packages' copyright files).
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, realpathSync } from "node:fs";
import { basename, join, sep } from "node:path";
import type { Plugin, Rolldown } from "vite";

export interface NoticeEntry {
  /** Package or library name as the notice lists it. */
  name: string;
  /** Where its licence text came from, so a reader can check it. */
  source: string;
  text: string;
}

const LICENCE_FILE = /^(licen[cs]e|copying|ofl)([-._].*)?$/i;
const NODE_MODULES = `${sep}node_modules${sep}`;

/** The folder of the npm package a bundled module belongs to, or null for the UI's own modules. */
export function packageRootOf(moduleId: string): string | null {
  const path = moduleId.replace(/^\0/, "").split("?")[0];
  const at = path.lastIndexOf(NODE_MODULES);
  if (at < 0) return null;
  const rest = path.slice(at + NODE_MODULES.length).split(sep);
  const depth = rest[0].startsWith("@") ? 2 : 1;
  if (rest.length <= depth) return null;
  return path.slice(0, at + NODE_MODULES.length) + rest.slice(0, depth).join(sep);
}

export function bundledPackageRoots(moduleIds: Iterable<string>): string[] {
  const roots = new Set<string>();
  for (const id of moduleIds) {
    const root = packageRootOf(id);
    if (root) roots.add(root);
  }
  return [...roots].sort();
}

/** A package's licence text: its own licence file, else the project's supplement for it; never nothing. */
export function npmNotice(root: string, supplements: string): NoticeEntry {
  const manifest = JSON.parse(readFileSync(join(root, "package.json"), "utf8")) as { name: string; version?: string };
  const name = manifest.version ? `${manifest.name} ${manifest.version}` : manifest.name;
  const file = readdirSync(root)
    .filter((entry) => LICENCE_FILE.test(entry))
    .sort()[0];
  if (file) return { name, source: `${manifest.name}/${file}`, text: readFileSync(join(root, file), "utf8") };
  const supplement = join(supplements, `${manifest.name.replace("/", "__")}.txt`);
  if (existsSync(supplement))
    return { name, source: `ui/licenses/${basename(supplement)}`, text: readFileSync(supplement, "utf8") };
  throw new Error(`${manifest.name} is in the bundle but ships no licence file; add ${supplement}`);
}

/** "Label=path|Label=path": a file of each native library as linked, or a header for header-only ones. */
export function parseNativeSources(value: string): { label: string; path: string }[] {
  return value
    .split("|")
    .filter(Boolean)
    .map((item) => {
      const at = item.indexOf("=");
      if (at <= 0 || at === item.length - 1) throw new Error(`Not a Label=path pair: ${item}`);
      return { label: item.slice(0, at), path: item.slice(at + 1) };
    });
}

export type OwnerOf = (path: string) => string;

/** The Debian package that installed a file, after following links to the real file. */
export const debianOwner: OwnerOf = (path) => {
  const real = realpathSync(path);
  const line = execFileSync("dpkg-query", ["-S", real], { encoding: "utf8" }).split("\n")[0];
  const owner = line.slice(0, line.indexOf(":"));
  if (!owner) throw new Error(`No Debian package owns ${real}`);
  return owner;
};

export function nativeNotice(
  { label, path }: { label: string; path: string },
  ownerOf: OwnerOf = debianOwner,
  docRoot = "/usr/share/doc",
): NoticeEntry {
  const owner = ownerOf(path);
  const copyright = join(docRoot, owner, "copyright");
  return { name: `${label} (Debian package ${owner})`, source: copyright, text: readFileSync(copyright, "utf8") };
}

const RULE = "=".repeat(78);

export function composeNotices(entries: readonly NoticeEntry[]): string {
  return entries
    .map((entry) => `${RULE}\n${entry.name}\n(${entry.source})\n${RULE}\n\n${entry.text.trim()}\n`)
    .join("\n");
}

/** Modules whose code made it into some chunk: imports that tree-shaking dropped ship nothing. */
export function renderedModules(bundle: Rolldown.OutputBundle): string[] {
  return Object.values(bundle).flatMap((chunk) =>
    chunk.type === "chunk"
      ? Object.entries(chunk.modules)
          .filter(([, module]) => module.renderedLength > 0)
          .map(([id]) => id)
      : [],
  );
}

const VIRTUAL_ID = "virtual:license-notices";
const RESOLVED_ID = `\0${VIRTUAL_ID}`;
const PLACEHOLDER = "__LV_THIRD_PARTY_NOTICES__";
const PLACEHOLDER_LITERAL = new RegExp(`(["'\`])${PLACEHOLDER}\\1`, "g");
/** Outside a build (tests, the development server) the bundle is not known yet. */
export const UNBUILT_NOTICES = "Third-party licences are gathered when the application is built.";

export interface LicenseNoticesOptions {
  /** Label=path pairs of the native libraries; the CMake build sets them. */
  nativeSources: string | undefined;
  /** Folders of packages whose files ship beside the bundle without being imported (the public font). */
  extraPackages: readonly string[];
  supplements: string;
}

/**
 * Provides `THIRD_PARTY_NOTICES` to the page: a placeholder while bundling, replaced once the bundle's
 * module list is final, so the list is the bundle's own and cannot drift.
 */
export function licenseNotices(options: LicenseNoticesOptions): Plugin {
  let building = false;
  return {
    name: "lv-license-notices",
    configResolved(config) {
      building = config.command === "build" && !config.build.ssr;
    },
    resolveId: (id) => (id === VIRTUAL_ID ? RESOLVED_ID : null),
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const value = building ? PLACEHOLDER : UNBUILT_NOTICES;
      return `export const THIRD_PARTY_NOTICES = ${JSON.stringify(value)};`;
    },
    generateBundle(_output, bundle) {
      if (!building) return;
      if (!options.nativeSources) this.error("LV_NATIVE_NOTICE_SOURCES is not set: build the UI through CMake");
      const roots = bundledPackageRoots(renderedModules(bundle));
      const npm = [...new Set([...roots, ...options.extraPackages])].map((root) =>
        npmNotice(root, options.supplements),
      );
      const native = parseNativeSources(options.nativeSources).map((source) => nativeNotice(source));
      const literal = JSON.stringify(composeNotices([...native, ...npm]));
      // A minifier may fold the placeholder into a longer string or template literal; there the text goes
      // in with the escapes all three literal kinds read the same way.
      const embedded = literal.slice(1, -1).replace(/[`$']/g, (c) => `\\${c}`);
      let replaced = 0;
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== "chunk" || !chunk.code.includes(PLACEHOLDER)) continue;
        chunk.code = chunk.code
          .replace(PLACEHOLDER_LITERAL, () => {
            replaced += 1;
            return literal;
          })
          .replaceAll(PLACEHOLDER, () => {
            replaced += 1;
            return embedded;
          });
      }
      if (replaced === 0) this.error("The licence notice placeholder is not in the bundle");
    },
  };
}
