// What a loopback object store for the real application needs (loopbackStore.mjs serves it): the store
// host the build was made for and a throw-away CA made by the openssl tool for HTTPS on 127.0.0.1.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { BUILD_DIR } from "./harness.mjs";

/** The store host the application was built for. */
export function storeHost() {
  const settings = readFileSync(join(BUILD_DIR, "generated/build_settings.h"), "utf8");
  return /#define LV_STORE_HOST "([^"]*)"/.exec(settings)[1];
}

export const sha256 = (bytes) => createHash("sha256").update(bytes).digest("hex");

export function issueCertificate(dir, host) {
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
