// Generates the TypeScript messages of the studio RPC from proto/studio.proto.
// Runs before every build and test run; the output folder is never committed.
import { spawnSync } from "node:child_process";
import { mkdirSync, rmSync, existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const uiRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const protoDir = join(uiRoot, "proto");
const outDir = join(uiRoot, "src", "device", "generated");
const plugin = join(uiRoot, "node_modules", ".bin", "protoc-gen-ts_proto");

const tsProtoOptions = [
  "esModuleInterop=true",
  "env=browser",
  "outputJsonMethods=false",
  "outputServices=false",
  "useOptionals=messages",
  "unrecognizedEnum=false",
].join(",");

function fail(message) {
  console.error(`gen-proto: ${message}`);
  process.exit(1);
}

if (!existsSync(plugin)) fail(`ts-proto plugin missing at ${plugin}; run npm ci first`);

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });

const result = spawnSync(
  process.env.PROTOC ?? "protoc",
  [
    `--plugin=protoc-gen-ts_proto=${plugin}`,
    `--ts_proto_out=${outDir}`,
    `--ts_proto_opt=${tsProtoOptions}`,
    `-I${protoDir}`,
    join(protoDir, "studio.proto"),
  ],
  { stdio: "inherit" },
);

if (result.error) {
  fail(
    result.error.code === "ENOENT"
      ? "protoc not found; install the Debian package protobuf-compiler"
      : String(result.error),
  );
}
if (result.status !== 0) fail(`protoc exited with status ${result.status}`);
