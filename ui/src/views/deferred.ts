// The views the first screen does not show (the results, the quarantine and the settings
// pages) live in chunks of their own, loaded once the first screen is drawn (preloadViews) or
// when first shown, whichever comes first. Once loaded, a view renders at once.
import { Component, createElement, use, type ComponentType, type ReactNode } from "react";
import { errorText } from "../bridge";
import { LoadNotice } from "../components/LoadNotice";
import type { ViewProps } from "./types";
import type { ScanReport } from "../types";

/**
 * A view whose chunk could not be loaded says so in its place, with a retry, instead of taking
 * the whole window (and what it shows) down.
 */
class LoadFailure extends Component<{ what: string; onRetry(): void; children?: ReactNode }, { error: string | null }> {
  override state: { error: string | null } = { error: null };

  static getDerivedStateFromError(reason: unknown) {
    return { error: errorText(reason) };
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    return createElement(LoadNotice, {
      load: { status: "failed", error: this.state.error },
      what: this.props.what,
      onRetry: () => {
        this.props.onRetry();
        this.setState({ error: null });
      },
    });
  }
}

interface DeferredView<P> {
  View: ComponentType<P>;
  preload(): Promise<unknown>;
  /** Lets the next showing load the chunk again after a failure. */
  retry(): void;
}

function deferred<P extends object>(what: string, load: () => Promise<ComponentType<P>>): DeferredView<P> {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<ComponentType<P>> | null = null;
  // A failed load stays failed (shown in the view's place) until the user asks again.
  const preload = () => (loading ??= load().then((component) => (loaded = component)));
  const retry = () => {
    if (!loaded) loading = null;
  };
  function Loaded(props: P) {
    // Suspends (see the Suspense around the pages) until the chunk has come.
    return createElement(loaded ?? use(preload()), props);
  }
  function Deferred(props: P) {
    return createElement(LoadFailure, { what, onRetry: retry }, createElement(Loaded, props));
  }
  return { View: Deferred, preload, retry };
}

const results = deferred<ViewProps & { report: ScanReport; pending: boolean }>("扫描结果界面", () =>
  import("./ResultsView").then((m) => m.ResultsSection),
);
const quarantine = deferred<ViewProps>("隔离区界面", () => import("./QuarantinePage").then((m) => m.QuarantinePage));
const settings = deferred<ViewProps>("设置界面", () => import("./SettingsPage").then((m) => m.SettingsPage));

export const ResultsSection = results.View;
export const QuarantinePage = quarantine.View;
export const SettingsPage = settings.View;

/** Loads every deferred view; after a failure the view's first showing loads it again. */
export function preloadViews(): Promise<unknown> {
  return Promise.allSettled(
    [results, quarantine, settings].map((view) =>
      view.preload().catch((reason: unknown) => {
        view.retry();
        throw reason;
      }),
    ),
  );
}
