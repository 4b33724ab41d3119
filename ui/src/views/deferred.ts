// The views the first screen does not show (the results, the quarantine and the settings
// pages) live in chunks of their own, loaded once the first screen is drawn (preloadViews) or
// when first shown, whichever comes first. Once loaded, a view renders at once.
import { createElement, use, type ComponentType } from "react";
import type { ViewProps } from "./types";
import type { ScanReport } from "../types";

interface DeferredView<P> {
  View: ComponentType<P>;
  preload(): Promise<unknown>;
}

function deferred<P extends object>(load: () => Promise<ComponentType<P>>): DeferredView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (reason: unknown) => {
        // A later showing tries again.
        loading = null;
        throw reason;
      },
    ));
  function Deferred(props: P) {
    // Suspends (see the Suspense around the pages) until the chunk has come.
    return createElement(loaded ?? use(preload()), props);
  }
  return { View: Deferred, preload };
}

const results = deferred<ViewProps & { report: ScanReport; pending: boolean }>(() =>
  import("./ResultsView").then((m) => m.ResultsSection),
);
const quarantine = deferred<ViewProps>(() => import("./QuarantinePage").then((m) => m.QuarantinePage));
const settings = deferred<ViewProps>(() => import("./SettingsPage").then((m) => m.SettingsPage));

export const ResultsSection = results.View;
export const QuarantinePage = quarantine.View;
export const SettingsPage = settings.View;

/** Loads every deferred view; a failure is left to the showing of that view. */
export function preloadViews(): Promise<unknown> {
  return Promise.allSettled([results.preload(), quarantine.preload(), settings.preload()]);
}
