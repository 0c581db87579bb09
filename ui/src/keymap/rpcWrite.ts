// A keypad write tried once more after a short pause when it fails or its answer is not accepted.
const RETRY_PAUSE_MS = 120;
const TRIES = 2;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function rpcWrite<T>(send: () => Promise<T>, accept: (result: T) => boolean): Promise<T> {
  let last: { result: T } | undefined;
  for (let attempt = 1; attempt <= TRIES; attempt++) {
    let result: T;
    try {
      result = await send();
    } catch (error) {
      if (attempt === TRIES) throw error;
      await pause(RETRY_PAUSE_MS);
      continue;
    }
    if (accept(result)) return result;
    last = { result };
    await pause(RETRY_PAUSE_MS);
  }
  // Only reached after the last try answered without being accepted.
  return last!.result;
}
