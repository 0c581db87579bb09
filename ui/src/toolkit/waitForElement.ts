/** Resolves with the first element matching the selector, or null once the time limit has passed. */
export function waitForElement(selector: string, timeoutMs = 600): Promise<Element | null> {
  if (typeof document === "undefined") return Promise.resolve(null);
  const present = document.querySelector(selector);
  if (present) return Promise.resolve(present);

  return new Promise((resolve) => {
    let done = false;
    const finish = (found: Element | null) => {
      if (done) return;
      done = true;
      observer.disconnect();
      clearTimeout(timer);
      resolve(found);
    };
    const observer = new MutationObserver(() => {
      const found = document.querySelector(selector);
      if (found) finish(found);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    // A page torn down meanwhile (a finished test's) has no document left to look in.
    const lookUp = () => (typeof document === "undefined" ? null : document.querySelector(selector));
    const timer = setTimeout(() => finish(lookUp()), timeoutMs);
  });
}
