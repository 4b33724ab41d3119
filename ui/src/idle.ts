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

/** A slice of work that should finish soon: longer than an idle slice, short enough for input and frames. */
const BUSY_SLICE_MS = 8;

interface TaskScheduler {
  postTask(callback: () => void, options?: { priority?: "user-blocking" | "user-visible" | "background"; signal?: AbortSignal }): Promise<unknown>;
}

/**
 * Runs `step` in slices of a few milliseconds, one task each, until it returns false: for work
 * wanted soon (not only when the page is idle) that must not hold up input, frames or timers.
 * Uses the browser's task scheduler where there is one, else timers. Returns the cancel.
 */
export function inSlices(step: () => boolean): () => void {
  let cancelled = false;
  const scheduler = (globalThis as { scheduler?: TaskScheduler }).scheduler;
  const control = typeof AbortController === "function" ? new AbortController() : null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    if (cancelled) return;
    const until = performance.now() + BUSY_SLICE_MS;
    do {
      if (!step()) return;
    } while (performance.now() < until);
    schedule();
  };
  const schedule = () => {
    if (scheduler?.postTask && control) {
      scheduler.postTask(run, { priority: "user-visible", signal: control.signal }).catch(() => undefined);
    } else {
      timer = setTimeout(run, 0);
    }
  };
  schedule();
  return () => {
    cancelled = true;
    control?.abort();
    clearTimeout(timer);
  };
}
