// The content tests' loopback HTTPS store, started from a UI test: a throw-away CA made with openssl,
// a certificate for the store's host name, and requests that check both like a browser would.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";

export const STORE_HOST = "store.lumivorne.test";
const SCRIPT = resolve(process.cwd(), "..", "tests", "content", "support", "loopback_store.py");

const openssl = (dir: string, ...args: string[]) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });

function makePki(dir: string): { ca: string; cert: string; key: string } {
  openssl(
    dir,
    "req",
    "-x509",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-days",
    "2",
    "-subj",
    "/CN=test-root",
    "-keyout",
    "ca.key",
    "-out",
    "ca.pem",
    "-addext",
    "basicConstraints=critical,CA:TRUE",
    "-addext",
    "keyUsage=critical,keyCertSign,cRLSign",
  );
  writeFileSync(
    join(dir, "server.ext"),
    `subjectAltName=DNS:${STORE_HOST}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`,
  );
  openssl(
    dir,
    "req",
    "-newkey",
    "ec",
    "-pkeyopt",
    "ec_paramgen_curve:P-256",
    "-nodes",
    "-subj",
    `/CN=${STORE_HOST}`,
    "-keyout",
    "server.key",
    "-out",
    "server.csr",
  );
  openssl(
    dir,
    "x509",
    "-req",
    "-in",
    "server.csr",
    "-CA",
    "ca.pem",
    "-CAkey",
    "ca.key",
    "-CAcreateserial",
    "-days",
    "2",
    "-extfile",
    "server.ext",
    "-out",
    "server.pem",
  );
  return { ca: readFileSync(join(dir, "ca.pem"), "utf8"), cert: join(dir, "server.pem"), key: join(dir, "server.key") };
}

// One CA and certificate serve every store a test file starts.
let pkiOnce: { ca: string; cert: string; key: string } | undefined;
const sharedPki = () => (pkiOnce ??= makePki(mkdtempSync(join(tmpdir(), "lv-presets-pki-"))));

export interface LoopbackStore {
  indexUrl: string;
  /** A fetch that reaches the store for its host name, trusting only the test CA. */
  fetch: typeof fetch;
  peak(): number;
  requests(): string[];
  stop(): Promise<void>;
}

export async function startLoopbackStore(
  objects: Record<string, string>,
  options: { gate?: number; gateExcept?: string } = {},
): Promise<LoopbackStore> {
  const dir = mkdtempSync(join(tmpdir(), "lv-presets-"));
  const root = join(dir, "root");
  for (const [key, text] of Object.entries(objects)) {
    mkdirSync(dirname(join(root, key)), { recursive: true });
    writeFileSync(join(root, key), text);
  }
  const pki = sharedPki();
  const log = join(dir, "requests.log");
  const peakFile = join(dir, "peak");
  writeFileSync(log, "");
  writeFileSync(peakFile, "0");
  const args = [SCRIPT, "--root", root, "--log", log, "--peak", peakFile, "--cert", pki.cert, "--key", pki.key];
  if (options.gate) args.push("--gate", String(options.gate), "--gate-except", options.gateExcept ?? "");
  const child = spawn("/usr/bin/python3", args, { stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  const port = await new Promise<number>((done, fail) => {
    createInterface({ input: child.stdout }).once("line", (line) => done(Number(line)));
    child.once("exit", () => fail(new Error("the loopback store did not start")));
  });

  const storeFetch = ((input: string | URL) =>
    new Promise<Response>((done, fail) => {
      const url = new URL(String(input));
      const outgoing = request(
        {
          host: "127.0.0.1",
          port,
          path: url.pathname,
          servername: url.hostname,
          headers: { host: url.hostname },
          ca: pki.ca,
        },
        (answer) => {
          const chunks: Buffer[] = [];
          answer.on("data", (chunk: Buffer) => chunks.push(chunk));
          answer.on("end", () => done(new Response(Buffer.concat(chunks), { status: answer.statusCode })));
          answer.on("error", fail);
        },
      );
      outgoing.on("error", fail);
      outgoing.end();
    })) as typeof fetch;

  return {
    indexUrl: `https://${STORE_HOST}/Lumivorne/layers/index.json`,
    fetch: storeFetch,
    peak: () => Number(readFileSync(peakFile, "utf8")),
    requests: () => readFileSync(log, "utf8").split("\n").filter(Boolean),
    async stop() {
      child.kill("SIGTERM");
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
