// Frame codec throughput in Node with the UI's own framing code: encode and decode, MB/s of payload.
import { loadUiModule } from "./ui-module.mjs";

const { framePieces, FrameDecoder, MAX_FRAME_LEN } = await loadUiModule("src/device/framing.ts");

function payload(size, specialEvery) {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i++) bytes[i] = specialEvery && i % specialEvery === 0 ? 0xab + (i % 3) : (i * 31 + 7) & 0x7f;
  return bytes;
}

function wire(bytes) {
  const pieces = framePieces(bytes);
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) out.set(p, at), (at += p.length);
  return out;
}

function measure(fn, payloadBytes, minMs = 400) {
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

const cases = [
  ["64 B, no special bytes", payload(64, 0)],
  ["4096 B, no special bytes", payload(MAX_FRAME_LEN, 0)],
  ["4096 B, every 16th byte special", payload(MAX_FRAME_LEN, 16)],
  ["4096 B, every byte special", payload(MAX_FRAME_LEN, 1)],
];

console.log("frame codec (UI framing.ts in Node " + process.version + ")");
console.log("case".padEnd(36) + "encode MB/s".padStart(14) + "decode MB/s".padStart(14));
for (const [name, bytes] of cases) {
  const encoded = wire(bytes);
  const encode = measure(() => framePieces(bytes), bytes.length);
  const decoder = new FrameDecoder();
  let frames = 0;
  const decode = measure(() => decoder.pushChunk(encoded, () => frames++), bytes.length);
  if (frames === 0) throw new Error("the decoder returned no frame");
  console.log(name.padEnd(36) + encode.toFixed(1).padStart(14) + decode.toFixed(1).padStart(14));
}
