const SLICE_MS = 5;

/**
 * Runs `step` in idle moments (slices of a few milliseconds where the browser has no idle
 * callbacks) until it returns false. Returns the cancel.
 */
export function inIdleSlices(step: () => boolean): () => void {
  let cancelled = false;
  let finished = false;
  let cancelPending = () => {};
  const schedule = () => {
    if (cancelled || finished) return;
    if (typeof requestIdleCallback === "function") {
      const id = requestIdleCallback((deadline) => {
        while (deadline.timeRemaining() > 1) {
          if (!step()) {
            finished = true;
            break;
          }
        }
        schedule();
      });
      cancelPending = () => cancelIdleCallback(id);
    } else {
      const id = setTimeout(() => {
        const until = performance.now() + SLICE_MS;
        while (performance.now() < until) {
          if (!step()) {
            finished = true;
            break;
          }
        }
        schedule();
      }, 0);
      cancelPending = () => clearTimeout(id);
    }
  };
  schedule();
  return () => {
    cancelled = true;
    cancelPending();
  };
}
