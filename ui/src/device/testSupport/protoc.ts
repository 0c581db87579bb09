// Runs Debian's protoc against the schema, as an encoder and decoder independent of the UI's code.
import { spawnSync } from "node:child_process";
import { resolve } from "node:path";

// Tests run from the ui folder (the vitest root).
export const PROTO_DIR = resolve(process.cwd(), "proto");
export const PROTO_FILE = "studio.proto";

function protoc(mode: "--decode" | "--encode", type: string, input: Uint8Array | string): Buffer {
  const run = spawnSync("protoc", [`${mode}=vantrel_studio.${type}`, `-I${PROTO_DIR}`, PROTO_FILE], {
    input,
    cwd: PROTO_DIR,
  });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`protoc ${mode} ${type} failed: ${run.stderr.toString()}`);
  return run.stdout;
}

export const protocDecode = (type: string, bytes: Uint8Array) => protoc("--decode", type, bytes).toString("utf8");
export const protocEncode = (type: string, text: string) => new Uint8Array(protoc("--encode", type, text));

type TextValue = string | number | boolean | TextMessage;
export interface TextMessage {
  [field: string]: TextValue | TextValue[];
}

function unescapeCString(body: string): string {
  const out: number[] = [];
  const simple: Record<string, number> = { n: 10, r: 13, t: 9, '"': 34, "'": 39, "\\": 92 };
  for (let i = 0; i < body.length; i++) {
    const ch = body[i];
    if (ch !== "\\") {
      out.push(...new TextEncoder().encode(ch));
      continue;
    }
    const next = body[++i];
    if (next in simple) out.push(simple[next]);
    else if (/[0-7]/.test(next)) {
      const oct = body.slice(i, i + 3);
      out.push(parseInt(oct, 8));
      i += 2;
    } else throw new Error(`escape \\${next} not handled`);
  }
  return new TextDecoder().decode(Uint8Array.from(out));
}

function parseScalar(raw: string): string | number | boolean {
  if (raw.startsWith('"')) return unescapeCString(raw.slice(1, -1));
  if (raw === "true" || raw === "false") return raw === "true";
  if (/^-?\d+$/.test(raw)) return Number(raw);
  return raw; // enum name
}

/** Parses protoc's text output; a field seen twice becomes a list. */
export function parseTextFormat(text: string): TextMessage {
  const lines = text
    .split("\n")
    .map((l) => l.trim())
    .filter(Boolean);
  let pos = 0;
  const add = (msg: TextMessage, key: string, value: TextValue) => {
    const prev = msg[key];
    if (prev === undefined) msg[key] = value;
    else if (Array.isArray(prev)) prev.push(value);
    else msg[key] = [prev, value];
  };
  const parseMessage = (): TextMessage => {
    const msg: TextMessage = {};
    while (pos < lines.length) {
      const line = lines[pos++];
      if (line === "}") return msg;
      const open = /^(\w+) \{$/.exec(line);
      if (open) {
        add(msg, open[1], parseMessage());
        continue;
      }
      const field = /^(\w+): (.*)$/.exec(line);
      if (!field) throw new Error(`unexpected line: ${line}`);
      add(msg, field[1], parseScalar(field[2]));
    }
    return msg;
  };
  return parseMessage();
}
