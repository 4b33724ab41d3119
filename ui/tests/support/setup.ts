import { cleanup } from "@testing-library/react";
import { afterEach, vi } from "vitest";
import { preloadViews } from "../../src/views/deferred";

// The pages the first screen does not show come in chunks of their own; the component tests
// render them at once, as the page does once they are loaded (the browser tests load them).
await preloadViews();

// jsdom has no layout; the results list measures its rows through these.
class NoopResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
globalThis.ResizeObserver ??= NoopResizeObserver as unknown as typeof ResizeObserver;

// Give the scrolling results list its on-screen size (440 px high), so the
// virtualised list renders rows as it does in a browser. Rows measure 0 px
// here, so every row of a test's small report is in the document.
for (const [prop, size] of [["clientHeight", 440], ["clientWidth", 900]] as const) {
  const original = Object.getOwnPropertyDescriptor(HTMLElement.prototype, prop) ??
    Object.getOwnPropertyDescriptor(Element.prototype, prop);
  Object.defineProperty(HTMLElement.prototype, prop, {
    configurable: true,
    get(this: HTMLElement) {
      if (this.classList.contains("artifact-list")) return size;
      return original?.get?.call(this) ?? 0;
    },
  });
}

afterEach(() => {
  cleanup();
  delete window.__CORVELL__;
  vi.useRealTimers();
});
