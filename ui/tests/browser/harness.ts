import { createHash } from "node:crypto";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser } from "playwright-core";

export const UI_DIR = resolve(import.meta.dirname, "../..");
// The application build writes its UI elsewhere; LV_UI_DIST points there.
export const DIST_DIR = process.env.LV_UI_DIST ?? join(UI_DIR, "dist");
const CHROMIUM = process.env.LV_CHROMIUM ?? "/usr/bin/chromium";

// Playwright gives every launch a fresh profile folder of its own (it owns --user-data-dir).
const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--headless", ...CHROMIUM_FLAGS] });
}

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

/**
 * The policy the shell serves the pages under: scripts only from the site plus the one inline theme script;
 * reads from the site and the monitor's local service.
 */
export function strictPolicy(html: string): string {
  const inline = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map(
    (m) => `'sha256-${createHash("sha256").update(m[1]).digest("base64")}'`,
  );
  return `default-src 'self'; script-src 'self' ${inline.join(" ")}; connect-src 'self' http://127.0.0.1:9753; object-src 'none'; base-uri 'none'`;
}

export interface StaticServer {
  origin: string;
  close(): Promise<void>;
}

/** Serves a built folder on 127.0.0.1, with the strict policy on every page. */
export async function serveFolder(root: string): Promise<StaticServer> {
  const server: Server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
      const relative = normalize(path === "/" ? "/index.html" : path).replace(/^(\.\.[/\\])+/, "");
      const file = join(root, relative);
      if (!file.startsWith(root) || !(await stat(file)).isFile()) throw new Error("not found");
      const body = await readFile(file);
      const type = MIME[extname(file)] ?? "application/octet-stream";
      const headers: Record<string, string> = { "Content-Type": type, "Cache-Control": "no-store" };
      if (type.startsWith("text/html")) headers["Content-Security-Policy"] = strictPolicy(body.toString("utf8"));
      res.writeHead(200, headers).end(body);
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
    }
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("server has no port");
  return {
    origin: `http://127.0.0.1:${address.port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

export async function requireDist(): Promise<void> {
  try {
    await stat(join(DIST_DIR, "index.html"));
  } catch {
    throw new Error(`No built pages in ${DIST_DIR}: run "npm run build" first`);
  }
}

/** Builds the page that mounts the shared services for the tests, into a temporary folder. */
export async function buildServicesFixture(): Promise<{ dir: string; dispose(): Promise<void> }> {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const tailwindcss = (await import("@tailwindcss/vite")).default;
  const dir = await mkdtemp(join(tmpdir(), "lv-services-"));
  // The test runner sets NODE_ENV=test, which would give React's development build.
  const runnerEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  await build({
    mode: "production",
    configFile: false,
    root: join(import.meta.dirname, "fixtures"),
    publicDir: join(UI_DIR, "public"),
    logLevel: "error",
    plugins: [react(), tailwindcss()],
    build: { outDir: dir, emptyOutDir: true, modulePreload: { polyfill: false }, assetsInlineLimit: 0 },
  }).finally(() => {
    process.env.NODE_ENV = runnerEnv;
  });
  return { dir, dispose: () => rm(dir, { recursive: true, force: true }) };
}

/** Collects the page's policy violations so a test can assert there were none. */
export const RECORD_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener("securitypolicyviolation", (e) => window.__violations.push(e.violatedDirective + " " + e.blockedURI));
`;
