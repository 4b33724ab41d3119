import { Suspense, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { Sidebar } from "./views/Sidebar";
import { CleanPage } from "./views/CleanPage";
import { QuarantinePage, SettingsPage } from "./views/deferred";
import { ToastView } from "./components/ToastView";
import { createOperations, type Operations } from "./operations";
import { createStore, dialogOpen, type Store } from "./state";

/**
 * The application component: owns the store, runs start-up, shows one page. Operations that are
 * given were started by whoever made them (the page's start-up does, before the first render).
 */
export function App({ store: given, ops: givenOps }: { store?: Store; ops?: Operations } = {}) {
  const [store] = useState(() => given ?? createStore());
  const [ops] = useState(() => givenOps ?? createOperations(store));
  const state = useSyncExternalStore(store.subscribe, store.getState);

  // Start-up loading begins right after the first commit, before the browser paints it, so the
  // back end is already answering while the first frame is drawn.
  useLayoutEffect(() => (givenOps ? undefined : ops.start()), [ops, givenOps]);

  // Each page opens at its top, not at the scroll position of the page shown before.
  const workspace = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (workspace.current) workspace.current.scrollTop = 0;
  }, [state.page]);

  // While a dialog is open everything behind it is inert: no focus, no clicks, hidden from
  // assistive technology. The toast stays outside, so a failure is seen above the dialog.
  const behindDialog = dialogOpen(state) || undefined;
  return (
    <div className="app-shell">
      <Sidebar state={state} ops={ops} inert={behindDialog} />
      <main className="workspace" ref={workspace} inert={behindDialog}>
        {/* The quarantine and settings pages come in chunks of their own, loaded after the first screen. */}
        <Suspense fallback={null}>
          {state.page === "clean" && <CleanPage state={state} ops={ops} />}
          {state.page === "quarantine" && <QuarantinePage state={state} ops={ops} />}
          {state.page === "settings" && <SettingsPage state={state} ops={ops} />}
        </Suspense>
      </main>
      {state.toast && <ToastView toast={state.toast} onGoTo={ops.followToast} onDismiss={ops.dismissToast} />}
    </div>
  );
}
