import { useLayoutEffect, useState, useSyncExternalStore } from "react";
import { Sidebar } from "./views/Sidebar";
import { CleanPage } from "./views/CleanPage";
import { QuarantinePage } from "./views/QuarantinePage";
import { SettingsPage } from "./views/SettingsPage";
import { ToastView } from "./components/ToastView";
import { createOperations, type Operations } from "./operations";
import { createStore, type Store } from "./state";

/**
 * The application component: shows one page. Without `started` it owns its store and runs
 * start-up itself; the page's entry point instead starts loading before the first render and
 * hands over the store and operations it started.
 */
export function App({ started }: { started?: { store: Store; ops: Operations } } = {}) {
  const [{ store, ops }] = useState(() => {
    if (started) return started;
    const own = createStore();
    return { store: own, ops: createOperations(own) };
  });
  const state = useSyncExternalStore(store.subscribe, store.getState);

  // Start-up loading, when this component owns it, begins right after the first commit, before
  // the browser paints it.
  useLayoutEffect(() => (started ? undefined : ops.start()), [ops, started]);

  return (
    <div className="app-shell">
      <Sidebar state={state} ops={ops} />
      <main className="workspace">
        {state.page === "clean" && <CleanPage state={state} ops={ops} />}
        {state.page === "quarantine" && <QuarantinePage state={state} ops={ops} />}
        {state.page === "settings" && <SettingsPage state={state} ops={ops} />}
      </main>
      {state.toast && <ToastView toast={state.toast} />}
    </div>
  );
}
