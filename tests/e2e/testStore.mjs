// A loopback object store for the real application: HTTPS on 127.0.0.1 with a throw-away CA made by the
// openssl tool, and manifests signed with a throw-away Ed25519 key by Node's crypto (not the program's).
// The application reaches it through the build's test store seam: `env` holds the variables to pass.
//   const store = await startTestStore({ "Lumivorne/fw/latest.json": firmwareManifest(...), ... });
import { spawn, execFileSync } from "node:child_process";
import { generateKeyPairSync, sign, createHash } from "node:crypto";
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { BUILD_DIR } from "./harness.mjs";

const STORE = resolve(import.meta.dirname, "../content/support/loopback_store.py");
const START_WAIT_MS = 15000;

/** The store host the application was built for. */
export function storeHost() {
  const settings = readFileSync(join(BUILD_DIR, "generated/build_settings.h"), "utf8");
  return /#define LV_STORE_HOST "([^"]*)"/.exec(settings)[1];
}

export const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

function issueCertificate(dir, host) {
  const openssl = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  openssl("req", "-x509", ...ec, "-days", "2", "-subj", "/CN=test-root", "-keyout", "ca.key", "-out", "ca.pem",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  writeFileSync(join(dir, "server.ext"), `subjectAltName=DNS:${host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl("req", ...ec, "-subj", `/CN=${host}`, "-keyout", "server.key", "-out", "server.csr");
  openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
    "-extfile", "server.ext", "-out", "server.pem");
  return { ca: join(dir, "ca.pem"), cert: join(dir, "server.pem"), key: join(dir, "server.key") };
}

/**
 * Serves `objects` (key to bytes or text) over HTTPS; every key ending in ".json" that is a manifest also
 * gets its ".sig". Answers { env, requests(), stop() }.
 */
export async function startTestStore(objects) {
  const dir = mkdtempSync(join(tmpdir(), "lv-store-"));
  const root = join(dir, "objects");
  const pki = issueCertificate(dir, storeHost());
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  // The raw 32 key bytes close the DER form of an Ed25519 public key.
  const rawKey = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  for (const [key, value] of Object.entries(objects)) {
    const file = join(root, key);
    mkdirSync(dirname(file), { recursive: true });
    const bytes = Buffer.from(value);
    writeFileSync(file, bytes);
    if (key.endsWith("latest.json")) writeFileSync(`${file}.sig`, `${sign(null, bytes, privateKey).toString("base64")}\n`);
  }
  const log = join(dir, "requests.log");
  writeFileSync(log, "");
  const server = spawn("/usr/bin/python3", [STORE, "--root", root, "--log", log, "--cert", pki.cert, "--key", pki.key], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error("the loopback store did not start")), START_WAIT_MS);
    createInterface({ input: server.stdout }).once("line", (line) => (clearTimeout(timer), done(Number(line))));
    server.once("exit", (code) => (clearTimeout(timer), fail(new Error(`the loopback store exited with ${code}`))));
  });
  return {
    env: {
      LUMIVORNE_TEST_STORE: `127.0.0.1:${port}`,
      LUMIVORNE_TEST_STORE_CA: pki.ca,
      LUMIVORNE_TEST_MANIFEST_KEY: rawKey.toString("base64"),
    },
    /** The object paths asked for so far, in order. */
    requests: () => readFileSync(log, "utf8").split("\n").filter(Boolean),
    stop: () => {
      if (server.exitCode === null) server.kill("SIGTERM");
    },
  };
}
