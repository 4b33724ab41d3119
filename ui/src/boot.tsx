import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createOperations } from "./operations";
import { createStore } from "./state";
import { preloadViews } from "./views/deferred";
import "./styles/index.css";

/**
 * How long the first render waits for the catalog at most: when it comes in time the first frame
 * draws the window with its catalog, instead of a frame saying it is loading and another one with
 * the catalog. The start-up requests went out when the page's first script ran (early.ts).
 */
const FIRST_FRAME_WAIT_MS = 100;

performance.mark?.("corvell:app-loaded");
const store = createStore();
const ops = createOperations(store);
ops.start();

void new Promise<void>((resolve) => {
  const settled = () => store.getState().loads.locations.status !== "loading";
  if (settled()) return resolve();
  const timer = setTimeout(done, FIRST_FRAME_WAIT_MS);
  const unsubscribe = store.subscribe(() => {
    if (settled()) done();
  });
  function done() {
    clearTimeout(timer);
    unsubscribe();
    resolve();
  }
}).then(() => {
  performance.mark?.("corvell:render");
  createRoot(document.getElementById("root")!).render(<App store={store} ops={ops} />);
  // What the first screen does not need is loaded once it is drawn.
  requestAnimationFrame(() => setTimeout(preloadViews, 0));
});
