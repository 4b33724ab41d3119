import { useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { Sidebar } from "./views/Sidebar";
import { CleanPage } from "./views/CleanPage";
import { QuarantinePage } from "./views/QuarantinePage";
import { SettingsPage } from "./views/SettingsPage";
import { ToastView } from "./components/ToastView";
import { createOperations } from "./operations";
import { createStore, dialogOpen, type Store } from "./state";

/** The application component: owns the store, runs start-up, shows one page. */
export function App({ store: given }: { store?: Store } = {}) {
  const [store] = useState(() => given ?? createStore());
  const [ops] = useState(() => createOperations(store));
  const state = useSyncExternalStore(store.subscribe, store.getState);

  // Start-up loading begins right after the first commit, before the browser paints it, so the
  // back end is already answering while the first frame is drawn.
  useLayoutEffect(() => ops.start(), [ops]);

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
        {state.page === "clean" && <CleanPage state={state} ops={ops} />}
        {state.page === "quarantine" && <QuarantinePage state={state} ops={ops} />}
        {state.page === "settings" && <SettingsPage state={state} ops={ops} />}
      </main>
      {state.toast && <ToastView toast={state.toast} onGoTo={ops.followToast} onDismiss={ops.dismissToast} />}
    </div>
  );
}
