import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { FRAMING_EOF, FRAMING_ESC, FRAMING_SOF, MAX_FRAME_LEN, get_decoder, get_encoder } from "./framing";
import { bytes, hex, runThrough } from "./testSupport/streams";

const W1 = (b: string) => `[framing] 忽略帧外字节 0x${b}，等待 SOF`;
const W2 = "[framing] 帧内出现未转义 SOF，丢弃半帧并重新同步";
const W3 = "[framing] 丢弃超长帧（> 4096 字节）并重新同步";
const W4 = "[framing] 帧长超过 4096 字节，本帧作废（继续消费直到 EOF）";

let warn: MockInstance;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => warn.mockRestore());
const warnings = () => warn.mock.calls.map((c) => c[0]);

const decode = async (chunks: Array<Uint8Array | number>) => (await runThrough(get_decoder(), chunks)).map(hex);

describe("encoder", () => {
  it.each([
    ["01 02", ["ab", "01 02", "ad"]],
    ["01 ab 02", ["ab", "01", "ac", "ab 02", "ad"]],
    ["ad", ["ab", "", "ac", "ad", "ad"]],
    ["ab", ["ab", "", "ac", "ab", "ad"]],
    ["", ["ab", "ad"]],
    ["ac ac", ["ab", "", "ac", "ac", "ac", "ac", "ad"]],
  ])("payload [%s] leaves as separate pieces %j", async (payload, pieces) => {
    const out = await runThrough(get_encoder(), [bytes(payload)]);
    expect(out.map(hex)).toEqual(pieces);
  });

  it("keeps runs as views of the payload instead of copies", async () => {
    const payload = bytes("01 02 ab 03");
    const out = await runThrough(get_encoder(), [payload]);
    expect(out[1].buffer).toBe(payload.buffer);
    expect(out[3].buffer).toBe(payload.buffer);
  });

  it("fails the stream on a chunk that is not a byte array", async () => {
    await expect(runThrough(get_encoder(), ["text" as unknown as Uint8Array])).rejects.toThrow(/Uint8Array/);
  });

  it("round-trips every byte value through the decoder", async () => {
    const payload = Uint8Array.from({ length: 256 }, (_, i) => i);
    const pieces = await runThrough(get_encoder(), [payload]);
    const frames = await runThrough(get_decoder(), pieces);
    expect(frames).toEqual([payload]);
  });
});

describe("decoder", () => {
  it.each([
    ["ab 01 02 ad", ["01 02"]],
    ["ab ad", [""]],
    ["ab ac ab ad", ["ab"]],
    ["ab ac ac ac ad ad", ["ac ad"]],
  ])("wire [%s] delivers %j", async (wire, frames) => {
    expect(await decode([bytes(wire)])).toEqual(frames);
    expect(warnings()).toEqual([]);
  });

  it("drops a byte outside a frame with a warning naming it", async () => {
    expect(await decode([bytes("05 ab 01 ad")])).toEqual(["01"]);
    expect(warnings()).toEqual([W1("05")]);
  });

  it("restarts the frame on an unescaped start byte", async () => {
    expect(await decode([bytes("ab 01 ab 02 ad")])).toEqual(["02"]);
    expect(warnings()).toEqual([W2]);
  });

  it("gives the same frames for single-byte chunks, byte values and one big chunk", async () => {
    const wire = bytes("ab 01 ac ad ad ab 02 ad ab 03 04 ad");
    const whole = await decode([wire]);
    expect(await decode([...wire].map((b) => Uint8Array.of(b)))).toEqual(whole);
    expect(await decode([...wire])).toEqual(whole);
    expect(whole).toEqual(["01 ad", "02", "03 04"]);
  });

  it("completes a half frame with the next chunk", async () => {
    expect(await decode([bytes("ab 01 ad ab 02 ad ab 03"), bytes("04 ad")])).toEqual(["01", "02", "03 04"]);
  });

  it("hands out a copy per frame, never its own buffer", async () => {
    const frames = await runThrough(get_decoder(), [bytes("ab 01 ad ab 02 ad")]);
    expect(frames[0].buffer).not.toBe(frames[1].buffer);
    expect(frames[0].buffer.byteLength).toBe(1);
  });

  it("loses a frame cut off by the end of the stream without a warning", async () => {
    expect(await decode([bytes("ab 01 02")])).toEqual([]);
    expect(warnings()).toEqual([]);
  });

  it("fails the stream on a chunk of another type", async () => {
    await expect(runThrough(get_decoder(), [{} as Uint8Array])).rejects.toThrow(/Uint8Array/);
  });
});

describe("decoder length limit", () => {
  const frameOf = (payload: Uint8Array) => Uint8Array.from([FRAMING_SOF, ...payload, FRAMING_EOF]);
  const plain = (n: number) => new Uint8Array(n).fill(0x11);

  it("delivers a frame of exactly 4096 payload bytes", async () => {
    const frames = await runThrough(get_decoder(), [frameOf(plain(MAX_FRAME_LEN))]);
    expect(frames.map((f) => f.length)).toEqual([MAX_FRAME_LEN]);
    expect(warnings()).toEqual([]);
  });

  it("counts escaped bytes once, after unescaping", async () => {
    const wire = [FRAMING_SOF];
    for (let i = 0; i < MAX_FRAME_LEN; i++) wire.push(FRAMING_ESC, FRAMING_EOF);
    wire.push(FRAMING_EOF);
    const frames = await runThrough(get_decoder(), [Uint8Array.from(wire)]);
    expect(frames.map((f) => f.length)).toEqual([MAX_FRAME_LEN]);
    expect(frames[0].every((b) => b === FRAMING_EOF)).toBe(true);
  });

  it("drops a frame of 4097 bytes: W4 at the 4097th byte, W3 at its end, then decodes the next", async () => {
    const decoder = get_decoder();
    const writer = decoder.writable.getWriter();
    const reader = decoder.readable.getReader();
    const first = reader.read();
    void writer.write(Uint8Array.from([FRAMING_SOF, ...plain(MAX_FRAME_LEN)]));
    await writer.ready;
    expect(warnings()).toEqual([]);
    void writer.write(0x22);
    await writer.ready;
    expect(warnings()).toEqual([W4]);
    void writer.write(Uint8Array.from([0x33, 0x44, FRAMING_EOF]));
    await writer.ready;
    expect(warnings()).toEqual([W4, W3]);
    void writer.write(bytes("ab 07 ad"));
    expect(hex((await first).value!)).toBe("07");
  });

  it("drops a frame whose 4097th byte arrives escaped with W3 only", async () => {
    const wire = Uint8Array.from([FRAMING_SOF, ...plain(MAX_FRAME_LEN), FRAMING_ESC, FRAMING_SOF, FRAMING_EOF]);
    expect(await decode([wire, bytes("ab 08 ad")])).toEqual(["08"]);
    expect(warnings()).toEqual([W3]);
  });
});
