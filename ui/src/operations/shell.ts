// What every view shares: the back end in use, toasts, the start-up loads with their states, the
// progress subscription and the page shown. The views' operations are built on this.
import type { Backend } from "../backend/backend";
import { errorText } from "../bridge";
import { keptSelection } from "../quarantineView";
import type { TickSet } from "../selection";
import type { AppState, Load, Loads, Page, Store, ToastKind } from "../state";
import type { SettingsView } from "../types";

export const TOAST_MS = 4200;

export type Shell = ReturnType<typeof createShell>;

/** A settings view as the back end answered it: shown in the form and remembered as stored. */
export function acceptSettings(view: SettingsView): Pick<AppState, "settings" | "storedSettings"> {
  return { settings: view, storedSettings: view };
}

/** `backend` names the back end afresh at every call, so the page follows the bridge as it comes and goes. */
export function createShell(store: Store, backend: () => Backend) {
  const { getState: get, set } = store;
  let toastTimer: ReturnType<typeof setTimeout> | undefined;
  let toastSerial = 0;

  // Each toast stays for its full time: a new toast restarts the timer, so
  // an earlier toast's timer can never cut a later message short.
  // A toast that offers a page stays until the offer is used or the toast dismissed.
  function showToast(text: string, kind: ToastKind = "ok", goTo?: Page) {
    toastSerial += 1;
    set({ toast: { text, kind, serial: toastSerial, ...(goTo ? { goTo } : {}) } });
    clearTimeout(toastTimer);
    if (!goTo) toastTimer = setTimeout(() => set({ toast: null }), TOAST_MS);
  }

  function dismissToast() {
    clearTimeout(toastTimer);
    set({ toast: null });
  }

  /** The toast's offer: opens its page and the toast has served. */
  function followToast(page: Page) {
    dismissToast();
    setPage(page);
  }

  function setPage(page: Page) {
    set({ page });
  }

  /** Asks the results section to take focus on its summary; `reveal` scrolls it to the top. */
  function focusRequest(s: AppState, reveal: boolean): AppState["resultsFocus"] {
    return { serial: (s.resultsFocus?.serial ?? 0) + 1, reveal };
  }

  function replaceTicks(ticks: TickSet) {
    set((s) => ({ selectedArtifactIds: ticks, selectionVersion: s.selectionVersion + 1 }));
  }

  function setLoad(key: keyof Loads, load: Load) {
    set((s) => ({ loads: { ...s.loads, [key]: load } }));
  }

  /**
   * Runs one load and records how it stands. A failure is recorded as the load's own lasting
   * message only while nothing of it is shown; once its data is shown, a later failure keeps the
   * data and goes to the caller alone. Either way the failure is passed on.
   */
  async function tracked<T>(key: keyof Loads, load: () => Promise<T>, apply: (value: T) => Partial<AppState>) {
    try {
      const value = await load();
      set((s) => ({ ...apply(value), loads: { ...s.loads, [key]: { status: "ready" } } }));
    } catch (reason) {
      if (get().loads[key].status !== "ready") setLoad(key, { status: "failed", error: errorText(reason) });
      throw reason;
    }
  }

  async function loadLocations() {
    await tracked(
      "locations",
      () => backend().getScanCatalog(),
      ({ locations: list, warnings }) => {
        const s = get();
        const kept = list.filter((l) => s.selectedLocationIds.has(l.id)).map((l) => l.id);
        const ticked = kept.length > 0 ? kept : list.filter((l) => l.defaultSelected).map((l) => l.id);
        return { locations: list, locationWarnings: warnings, selectedLocationIds: new Set(ticked) };
      },
    );
  }

  async function loadQuarantine() {
    await tracked(
      "quarantine",
      () => backend().listQuarantine(),
      (entries) => ({ quarantineEntries: entries, selectedEntryIds: keptSelection({ ...get(), quarantineEntries: entries }) }),
    );
  }

  async function loadDisk() {
    await tracked("disk", () => backend().getSystemSnapshot(), (snapshot) => ({ snapshot }));
  }

  async function loadSettings() {
    await tracked("settings", () => backend().getSettings(), (settings) => ({ ...acceptSettings(settings), settingsLoaded: true }));
  }

  /**
   * The quarantine list and the disk figures, read side by side; each is replaced as soon as it
   * answers, so one failing never blanks the other. The first failure goes to the caller.
   */
  async function refreshQuarantineAndDisk() {
    const [entries, disk] = await Promise.allSettled([loadQuarantine(), loadDisk()]);
    if (entries.status === "rejected") throw entries.reason;
    if (disk.status === "rejected") throw disk.reason;
  }

  /** A retry from a failed load's own message: shows loading, then the outcome in place. */
  function retry(key: keyof Loads) {
    setLoad(key, { status: "loading" });
    const load = { locations: loadLocations, quarantine: loadQuarantine, disk: loadDisk, settings: loadSettings }[key];
    void load().catch(() => undefined);
  }

  /** Start-up loading and the progress subscription; returns the clean-up. */
  function start(): () => void {
    // Each load shows its own state where its data belongs, so nothing is reported here.
    for (const load of [loadLocations(), loadQuarantine(), loadDisk(), loadSettings()]) void load.catch(() => undefined);

    let disposed = false;
    let unsubscribe: (() => void) | undefined;
    backend()
      .listenScanProgress((progress) => set({ progress }))
      .then((release) => {
        if (disposed) release();
        else unsubscribe = release;
      })
      .catch((reason) => showToast(`无法读取扫描进度：${errorText(reason)}`, "error"));
    return () => {
      disposed = true;
      unsubscribe?.();
      clearTimeout(toastTimer);
    };
  }

  return {
    store,
    get,
    set,
    backend,
    showToast,
    dismissToast,
    followToast,
    setPage,
    focusRequest,
    replaceTicks,
    loadLocations,
    refreshQuarantineAndDisk,
    retry,
    start,
  };
}
