// Runs chunks through a transform stream and collects what comes out, in order.
export async function runThrough<I, O>(stream: TransformStream<I, O>, chunks: I[]): Promise<O[]> {
  const out: O[] = [];
  const collecting = stream.readable.pipeTo(
    new WritableStream<O>({
      write(chunk) {
        out.push(chunk);
      },
    }),
  );
  const writing = (async () => {
    const writer = stream.writable.getWriter();
    for (const chunk of chunks) await writer.write(chunk);
    await writer.close();
  })();
  await Promise.all([writing, collecting]);
  return out;
}

export const hex = (bytes: Uint8Array) => [...bytes].map((b) => b.toString(16).padStart(2, "0")).join(" ");
export const bytes = (text: string) =>
  Uint8Array.from(
    text
      .split(/\s+/)
      .filter(Boolean)
      .map((h) => parseInt(h, 16)),
  );
