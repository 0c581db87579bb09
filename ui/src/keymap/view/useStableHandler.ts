// A handler whose identity never changes but which always runs the latest one given, so memoised parts of
// the editor skip the renders that only handed them a new closure.
import { useCallback, useRef } from "react";

export function useStableHandler<Args extends unknown[], Result>(
  handler: (...args: Args) => Result,
): (...args: Args) => Result {
  const latest = useRef(handler);
  latest.current = handler;
  return useCallback((...args: Args) => latest.current(...args), []);
}
