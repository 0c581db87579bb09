// The object store on loopback for end-to-end runs: a test CA and a certificate for the build's store host
// made with openssl, manifests signed with an Ed25519 key, and an HTTPS server whose installer bodies can be
// held part-way until the test lets them finish.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BUILD_DIR } from "./harness.mjs";

const openssl = (args, input) => execFileSync("openssl", args, { input, stdio: ["pipe", "pipe", "ignore"] });

/** The store host the build compiled into the back end and the UI. */
export function buildStoreHost() {
  const cache = readFileSync(join(BUILD_DIR, "CMakeCache.txt"), "utf8");
  const match = /^LV_STORE_HOST:STRING=(.*)$/m.exec(cache);
  if (!match) throw new Error("no LV_STORE_HOST in the build's cache");
  return match[1];
}

export const sha256Hex = (bytes) => createHash("sha256").update(bytes).digest("hex");

function makePki(dir, host) {
  const p = (name) => join(dir, name);
  openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
    "-subj", "/CN=lv-e2e-root", "-keyout", p("ca.key"), "-out", p("ca.pem"),
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
  writeFileSync(p("server.ext"), `subjectAltName=DNS:${host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  openssl(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", `/CN=${host}`,
    "-keyout", p("server.key"), "-out", p("server.csr")]);
  openssl(["x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", p("server.ext"), "-out", p("server.pem")]);
  openssl(["genpkey", "-algorithm", "ed25519", "-out", p("signing.pem")]);
  const der = openssl(["pkey", "-in", p("signing.pem"), "-pubout", "-outform", "DER"]);
  return {
    caFile: p("ca.pem"),
    cert: readFileSync(p("server.pem")),
    key: readFileSync(p("server.key")),
    publicKey: der.subarray(der.length - 32).toString("base64"),
    sign: (text) => {
      writeFileSync(p("message.bin"), text);
      return openssl(["pkeyutl", "-sign", "-rawin", "-inkey", p("signing.pem"), "-in", p("message.bin")]).toString("base64");
    },
  };
}

/**
 * Starts the store. `put(path, bytes, { holdAfter })` publishes an object; a held body stops after
 * `holdAfter` bytes until `release(path)`. `publishAppManifest(manifest)` signs and publishes it.
 */
export async function startLoopbackStore() {
  const dir = mkdtempSync(join(tmpdir(), "lv-e2e-store-"));
  const host = buildStoreHost();
  const pki = makePki(dir, host);
  const objects = new Map();
  const requests = [];
  const server = createServer({ cert: pki.cert, key: pki.key }, (req, res) => {
    const path = decodeURIComponent(new URL(req.url, `https://${host}`).pathname);
    requests.push(path);
    const object = objects.get(path);
    if (!object) return res.writeHead(404, { "Content-Type": "text/plain" }).end("no such object");
    res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": object.bytes.length });
    if (object.holdAfter === undefined) return res.end(object.bytes);
    res.write(object.bytes.subarray(0, object.holdAfter));
    object.released.then(() => res.end(object.bytes.subarray(object.holdAfter)));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));

  const put = (path, bytes, { holdAfter } = {}) => {
    let release;
    const released = new Promise((done) => (release = done));
    objects.set(path, { bytes: Buffer.from(bytes), holdAfter, released, release });
  };
  return {
    host,
    requests,
    put,
    release: (path) => objects.get(path)?.release(),
    publishAppManifest(manifest) {
      const text = JSON.stringify(manifest, null, 2);
      put("/Lumivorne/app/latest.json", text);
      put("/Lumivorne/app/latest.json.sig", pki.sign(text));
    },
    /** What the application started by tests/programs/loopback_store_app needs to reach this store. */
    appEnv: () => ({
      LV_TEST_STORE_PORT: String(server.address().port),
      LV_TEST_STORE_CA: pki.caFile,
      LV_TEST_MANIFEST_KEY: pki.publicKey,
    }),
    close: () => {
      for (const o of objects.values()) o.release();
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}
