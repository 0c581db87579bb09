// @vitest-environment node
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build, type Rolldown } from "vite";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { licenseNotices, packageRootOf, parseNativeSources } from "./licenseNotices";

let root: string;

function addPackage(name: string, files: Record<string, string>) {
  const folder = join(root, "node_modules", name);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "package.json"), JSON.stringify({ name, version: "1.0.0", main: "index.js" }));
  for (const [file, text] of Object.entries(files)) writeFileSync(join(folder, file), text);
}

const used = (name: string) => `export const ${name.replace(/\W/g, "_")} = () => "${name} ran";\n`;

async function bundle(entry: string, supplements = join(root, "licenses"), minify = false): Promise<string> {
  writeFileSync(join(root, "entry.js"), entry);
  const output = (await build({
    root,
    configFile: false,
    logLevel: "silent",
    plugins: [licenseNotices({ nativeSources: "Asio=/usr/include/asio.hpp", extraPackages: [], supplements })],
    build: { write: false, minify, rollupOptions: { input: join(root, "entry.js") } },
  })) as Rolldown.RolldownOutput;
  return output.output.map((chunk) => (chunk.type === "chunk" ? chunk.code : "")).join("\n");
}

const noticesOf = (code: string) => {
  const match = /THIRD_PARTY_NOTICES = ("(?:[^"\\]|\\.)*")/.exec(code);
  if (!match) throw new Error("no notices in the bundle");
  return JSON.parse(match[1]) as string;
};

beforeEach(() => {
  root = mkdtempSync(join(tmpdir(), "notices-"));
});
afterEach(() => rmSync(root, { recursive: true, force: true }));

describe("licence notices of a build", { timeout: 60_000 }, () => {
  it("holds the licence of each bundled package and of each native library, and none of a package shaken out", async () => {
    addPackage("licensed", { "index.js": used("licensed"), LICENSE: "Licensed package licence text" });
    addPackage("@scope/md-licence", { "index.js": used("scoped"), "LICENSE.md": "Scoped package licence text" });
    addPackage("dropped", { "index.js": used("dropped"), LICENSE: "Dropped package licence text" });
    const code = await bundle(
      `import { THIRD_PARTY_NOTICES } from "virtual:license-notices";
       import { licensed } from "licensed";
       import { scoped } from "@scope/md-licence";
       import { dropped } from "dropped";
       console.log(licensed(), scoped(), THIRD_PARTY_NOTICES);`,
    );
    const notices = noticesOf(code);
    expect(notices).toContain("licensed 1.0.0");
    expect(notices).toContain("Licensed package licence text");
    expect(notices).toContain("Scoped package licence text");
    expect(notices).not.toContain("Dropped package licence text");
    expect(notices).toContain("Asio (Debian package libasio-dev)");
    expect(notices).toContain(readFileSync("/usr/share/doc/libasio-dev/copyright", "utf8").trim());
  });

  it("keeps the text exact where the minifier folded the notices into a longer template", async () => {
    const text = "Quoted `ticks`, ${not a hole}, 'single' and \\ backslash";
    addPackage("licensed", { "index.js": used("licensed"), LICENSE: text });
    const code = await bundle(
      `import { THIRD_PARTY_NOTICES } from "virtual:license-notices";
       import { licensed } from "licensed";
       const heading = "Third-party software";
       globalThis.shownNotice = \`\${heading}\n\n\${THIRD_PARTY_NOTICES}\`;
       licensed();`,
      join(root, "licenses"),
      true,
    );
    expect(code).not.toContain("__LV_THIRD_PARTY_NOTICES__");
    const page = globalThis as { shownNotice?: string };
    new Function(code)();
    expect(page.shownNotice?.startsWith("Third-party software\n\n")).toBe(true);
    expect(page.shownNotice).toContain(text);
    delete page.shownNotice;
  });

  it("fails the build when a bundled package has no licence file and no supplement", async () => {
    addPackage("unlicensed", { "index.js": used("unlicensed") });
    await expect(
      bundle(`import { THIRD_PARTY_NOTICES } from "virtual:license-notices";
              import { unlicensed } from "unlicensed";
              console.log(unlicensed(), THIRD_PARTY_NOTICES);`),
    ).rejects.toThrow(/unlicensed is in the bundle but ships no licence file/);
  });

  it("takes the project's supplement for a package that ships no licence file", async () => {
    addPackage("unlicensed", { "index.js": used("unlicensed") });
    mkdirSync(join(root, "licenses"));
    writeFileSync(join(root, "licenses", "unlicensed.txt"), "Supplemented licence text");
    const code = await bundle(`import { THIRD_PARTY_NOTICES } from "virtual:license-notices";
              import { unlicensed } from "unlicensed";
              console.log(unlicensed(), THIRD_PARTY_NOTICES);`);
    expect(noticesOf(code)).toContain("Supplemented licence text");
  });
});

describe("packageRootOf", () => {
  it.each([
    ["/a/node_modules/react/index.js", "/a/node_modules/react"],
    ["/a/node_modules/@scope/pkg/dist/x.js", "/a/node_modules/@scope/pkg"],
    ["/a/node_modules/x/node_modules/y/lib.js?commonjs-module", "/a/node_modules/x/node_modules/y"],
    ["\0/a/node_modules/z/index.js", "/a/node_modules/z"],
    ["/a/src/main.tsx", null],
    ["\0virtual:license-notices", null],
  ])("%s", (id, expected) => {
    expect(packageRootOf(id)).toBe(expected);
  });
});

describe("parseNativeSources", () => {
  it("reads Label=path pairs and refuses anything else", () => {
    expect(parseNativeSources("A=/x|B=/y")).toEqual([
      { label: "A", path: "/x" },
      { label: "B", path: "/y" },
    ]);
    expect(() => parseNativeSources("A/x")).toThrow(/Label=path/);
  });
});
