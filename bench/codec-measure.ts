// Frame codec throughput with the UI's own framing code, the same cases wherever it runs (Node or the
// application's web view): MB/s of payload, encode and decode.
import { FrameDecoder, MAX_FRAME_LEN, framePieces } from "../ui/src/device/framing";

export interface CodecRow {
  name: string;
  encode: number;
  decode: number;
}

function payload(size: number, specialEvery: number): Uint8Array {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = specialEvery && i % specialEvery === 0 ? 0xab + (i % 3) : (i * 31 + 7) & 0x7f;
  return bytes;
}

function wire(bytes: Uint8Array): Uint8Array {
  const pieces = framePieces(bytes);
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// Rounds until at least minMs have passed, so a coarse clock still gives a sound figure.
function megabytesPerSecond(fn: () => void, payloadBytes: number, minMs: number): number {
  for (let i = 0; i < 50; i++) fn();
  let rounds = 0;
  const start = performance.now();
  let elapsed = 0;
  while (elapsed < minMs) {
    for (let i = 0; i < 100; i++) fn();
    rounds += 100;
    elapsed = performance.now() - start;
  }
  return (payloadBytes * rounds) / (elapsed / 1000) / 1e6;
}

export const CODEC_CASES: Array<[string, number, number]> = [
  ["64 B, no special bytes", 64, 0],
  ["4096 B, no special bytes", MAX_FRAME_LEN, 0],
  ["4096 B, every 16th byte special", MAX_FRAME_LEN, 16],
  ["4096 B, every byte special", MAX_FRAME_LEN, 1],
];

export function measureCodec(minMs = 400): CodecRow[] {
  return CODEC_CASES.map(([name, size, specialEvery]) => {
    const bytes = payload(size, specialEvery);
    const encoded = wire(bytes);
    let sink = 0;
    const encode = megabytesPerSecond(() => (sink += framePieces(bytes).length), bytes.length, minMs);
    const decoder = new FrameDecoder();
    let frames = 0;
    const decode = megabytesPerSecond(() => decoder.pushChunk(encoded, () => frames++), bytes.length, minMs);
    if (frames === 0 || sink === 0) throw new Error(`the codec produced nothing for ${name}`);
    return { name, encode, decode };
  });
}
