// Byte-stuffed frames of the studio RPC: SOF, payload with special bytes escaped, EOF.

export const FRAMING_SOF = 0xab;
export const FRAMING_ESC = 0xac;
export const FRAMING_EOF = 0xad;
export const MAX_FRAME_LEN = 4096;

export enum DecodeState {
  IDLE = 0,
  AWAITING_DATA = 1,
  ESCAPED = 2,
}

const CHUNK_TYPE_ERROR = "Framing can only handle Uint8Array chunks";

const WARN_OUTSIDE_FRAME = (byte: number) => `[framing] 忽略帧外字节 0x${byte.toString(16).padStart(2, "0")}，等待 SOF`;
const WARN_UNESCAPED_SOF = "[framing] 帧内出现未转义 SOF，丢弃半帧并重新同步";
const WARN_OVERLONG_DROPPED = `[framing] 丢弃超长帧（> ${MAX_FRAME_LEN} 字节）并重新同步`;
const WARN_OVERLONG_STARTED = `[framing] 帧长超过 ${MAX_FRAME_LEN} 字节，本帧作废（继续消费直到 EOF）`;

function isSpecial(byte: number): boolean {
  return byte === FRAMING_SOF || byte === FRAMING_ESC || byte === FRAMING_EOF;
}

/**
 * Splits one payload into the pieces that go on the wire, in order. Runs are views of the
 * payload; an empty run appears when a special byte directly follows the previous one's escape.
 */
export function framePieces(payload: Uint8Array): Uint8Array[] {
  const pieces: Uint8Array[] = [Uint8Array.of(FRAMING_SOF)];
  let runStart = 0;
  for (let k = 0; k < payload.length; k++) {
    if (isSpecial(payload[k])) {
      pieces.push(payload.subarray(runStart, k), Uint8Array.of(FRAMING_ESC));
      // The special byte itself opens the next run.
      runStart = k;
    }
  }
  if (runStart < payload.length) pieces.push(payload.subarray(runStart));
  pieces.push(Uint8Array.of(FRAMING_EOF));
  return pieces;
}

/** One message per input chunk; each frame piece leaves as a chunk of its own. */
export function get_encoder(): TransformStream<Uint8Array, Uint8Array> {
  return new TransformStream<Uint8Array, Uint8Array>({
    transform(chunk, controller) {
      if (!(chunk instanceof Uint8Array)) throw new TypeError(CHUNK_TYPE_ERROR);
      for (const piece of framePieces(chunk)) controller.enqueue(piece);
    },
  });
}

/** Decoder memory for one stream; chunk boundaries carry no meaning. */
export class FrameDecoder {
  state = DecodeState.IDLE;
  private buffer = new Uint8Array(MAX_FRAME_LEN);
  private length = 0;
  private overlong = false;

  /** Feeds one byte; returns a complete frame's payload (a copy) when this byte ended one. */
  push(byte: number): Uint8Array | undefined {
    switch (this.state) {
      case DecodeState.IDLE:
        if (byte === FRAMING_SOF) {
          this.reset();
          this.state = DecodeState.AWAITING_DATA;
        } else {
          console.warn(WARN_OUTSIDE_FRAME(byte));
        }
        return undefined;
      case DecodeState.AWAITING_DATA:
        if (byte === FRAMING_SOF) {
          console.warn(WARN_UNESCAPED_SOF);
          this.reset();
        } else if (byte === FRAMING_ESC) {
          this.state = DecodeState.ESCAPED;
        } else if (byte === FRAMING_EOF) {
          return this.finish();
        } else if (this.length >= MAX_FRAME_LEN) {
          if (!this.overlong) console.warn(WARN_OVERLONG_STARTED);
          this.overlong = true;
        } else {
          this.buffer[this.length++] = byte;
        }
        return undefined;
      case DecodeState.ESCAPED:
        if (this.length >= MAX_FRAME_LEN) this.overlong = true;
        else this.buffer[this.length++] = byte;
        this.state = DecodeState.AWAITING_DATA;
        return undefined;
    }
  }

  /**
   * Feeds a chunk, calling `onFrame` for each frame it completes. Inside a frame the bytes up to the
   * next special byte are copied as one run; everything else goes through push.
   */
  pushChunk(chunk: Uint8Array, onFrame: (frame: Uint8Array) => void): void {
    let i = 0;
    while (i < chunk.length) {
      if (this.state === DecodeState.AWAITING_DATA && !isSpecial(chunk[i])) {
        let end = i + 1;
        while (end < chunk.length && !isSpecial(chunk[end])) end++;
        this.appendRun(chunk, i, end);
        i = end;
        continue;
      }
      const frame = this.push(chunk[i++]);
      if (frame) onFrame(frame);
    }
  }

  private appendRun(chunk: Uint8Array, start: number, end: number): void {
    const room = MAX_FRAME_LEN - this.length;
    const taken = Math.min(room, end - start);
    this.buffer.set(chunk.subarray(start, start + taken), this.length);
    this.length += taken;
    if (taken < end - start) {
      if (!this.overlong) console.warn(WARN_OVERLONG_STARTED);
      this.overlong = true;
    }
  }

  private finish(): Uint8Array | undefined {
    const frame = this.overlong ? undefined : this.buffer.slice(0, this.length);
    if (this.overlong) console.warn(WARN_OVERLONG_DROPPED);
    this.reset();
    this.state = DecodeState.IDLE;
    return frame;
  }

  private reset(): void {
    this.length = 0;
    this.overlong = false;
  }
}

/** Byte arrays of any length, or single byte values, in; one payload per complete frame out. */
export function get_decoder(): TransformStream<Uint8Array | number, Uint8Array> {
  const decoder = new FrameDecoder();
  return new TransformStream<Uint8Array | number, Uint8Array>({
    transform(chunk, controller) {
      const enqueue = (frame: Uint8Array) => controller.enqueue(frame);
      if (typeof chunk === "number") {
        const frame = decoder.push(chunk & 0xff);
        if (frame) enqueue(frame);
      } else if (chunk instanceof Uint8Array) {
        decoder.pushChunk(chunk, enqueue);
      } else {
        throw new TypeError(CHUNK_TYPE_ERROR);
      }
    },
  });
}
