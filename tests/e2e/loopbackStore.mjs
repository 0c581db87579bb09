// An object store on loopback, served by Node over HTTPS with a throw-away CA (testStore.mjs), whose
// answers can be held part-way until the test lets them finish, so a download can be looked at while it
// runs. Manifests are signed with a throw-away Ed25519 key by Node's crypto (not the program's). The
// application reaches it through the build's test store seam: `env` holds the variables to pass.
import { generateKeyPairSync, sign } from "node:crypto";
import { mkdtempSync, readFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { issueCertificate, storeHost } from "./testStore.mjs";

export { sha256 as sha256Hex } from "./testStore.mjs";

/**
 * `put(path, bytes, { holdAfter })` publishes an object; a held body stops after `holdAfter` bytes until
 * `release(path)`; a `put` again replaces the object, so a later request can be held. `publishManifest(key,
 * manifest, { holdAfter })` signs and publishes a manifest.
 */
export async function startHoldingStore() {
  const host = storeHost();
  const pki = issueCertificate(mkdtempSync(join(tmpdir(), "lv-e2e-store-")), host);
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const objects = new Map();
  const requests = [];
  const server = createServer({ cert: readFileSync(pki.cert), key: readFileSync(pki.key) }, (req, res) => {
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
    requests,
    put,
    release: (path) => objects.get(path)?.release(),
    publishManifest(key, manifest, { holdAfter } = {}) {
      const text = Buffer.from(JSON.stringify(manifest, null, 2));
      put(`/${key}`, text, { holdAfter });
      put(`/${key}.sig`, sign(null, text, privateKey).toString("base64"));
    },
    env: {
      LUMIVORNE_TEST_STORE: `127.0.0.1:${server.address().port}`,
      LUMIVORNE_TEST_STORE_CA: pki.ca,
      LUMIVORNE_TEST_MANIFEST_KEY: publicKey.export({ format: "der", type: "spki" }).subarray(-32).toString("base64"),
    },
    close: () => {
      for (const o of objects.values()) o.release();
      server.closeAllConnections();
      return new Promise((done) => server.close(done));
    },
  };
}
