// @vitest-environment node
// The frame decoder against generated input: any bytes cut anywhere give the frames they give byte by
// byte, never one over the limit; framed payloads come back whole between junk and however they are cut.
import fc from "fast-check";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { FRAMING_SOF, FrameDecoder, framePieces, MAX_FRAME_LEN } from "./framing";

// The same generated cases on every run, so a failure always comes back; change the seed to explore.
fc.configureGlobal({ seed: 20261217 });

beforeAll(() => void vi.spyOn(console, "warn").mockImplementation(() => undefined));
afterAll(() => vi.restoreAllMocks());

const concat = (parts: Uint8Array[]) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

/** The bytes cut at the given places (taken modulo the length). */
function cutAt(bytes: Uint8Array, places: number[]): Uint8Array[] {
  const cuts = [...new Set(places.map((p) => (bytes.length ? p % bytes.length : 0)))].sort((a, b) => a - b);
  const pieces: Uint8Array[] = [];
  let start = 0;
  for (const c of cuts) {
    pieces.push(bytes.subarray(start, c));
    start = c;
  }
  pieces.push(bytes.subarray(start));
  return pieces;
}

function framesOfChunks(chunks: Uint8Array[]): Uint8Array[] {
  const decoder = new FrameDecoder();
  const frames: Uint8Array[] = [];
  for (const chunk of chunks) decoder.pushChunk(chunk, (f) => frames.push(f));
  return frames;
}

function framesByByte(bytes: Uint8Array): Uint8Array[] {
  const decoder = new FrameDecoder();
  const frames: Uint8Array[] = [];
  for (const byte of bytes) {
    const frame = decoder.push(byte);
    if (frame) frames.push(frame);
  }
  return frames;
}

// Bytes rich in the three special values, so frames, escapes and resyncs all occur.
const wireByte = fc.oneof(fc.integer({ min: 0xab, max: 0xad }), fc.integer({ min: 0, max: 255 }));
const wireBytes = fc.array(wireByte, { maxLength: 600 }).map((b) => Uint8Array.from(b));
const places = fc.array(fc.nat(), { maxLength: 12 });

describe("the frame decoder on generated input", () => {
  it("gives the same frames however the bytes are cut, none over the limit", () => {
    fc.assert(
      fc.property(wireBytes, places, (bytes, at) => {
        const frames = framesOfChunks(cutAt(bytes, at));
        expect(frames).toEqual(framesByByte(bytes));
        for (const f of frames) expect(f.length).toBeLessThanOrEqual(MAX_FRAME_LEN);
      }),
      { numRuns: 150 },
    );
  });

  it("gives back every framed payload between junk, however the wire is cut", () => {
    const payload = fc.uint8Array({ maxLength: 200 });
    const junk = fc.uint8Array({ maxLength: 8 }).map((b) => b.filter((x) => x !== FRAMING_SOF));
    fc.assert(
      fc.property(fc.array(fc.tuple(junk, payload), { maxLength: 8 }), places, (frames, at) => {
        const wire = concat(frames.flatMap(([j, p]) => [j, ...framePieces(p)]));
        expect(framesOfChunks(cutAt(wire, at))).toEqual(frames.map(([, p]) => p));
      }),
      { numRuns: 50 },
    );
  });

  it("drops a payload over the limit and still reads the next one", () => {
    fc.assert(
      fc.property(
        fc.integer({ min: MAX_FRAME_LEN + 1, max: MAX_FRAME_LEN + 40 }),
        fc.uint8Array(),
        places,
        (n, next, at) => {
          const wire = concat([...framePieces(new Uint8Array(n).fill(7)), ...framePieces(next)]);
          expect(framesOfChunks(cutAt(wire, at))).toEqual([next]);
        },
      ),
      { numRuns: 30 },
    );
  });
});
