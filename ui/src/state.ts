// The whole front-end state, held in one store that the application
// component subscribes to. Pages read it from there, so switching pages
// loses nothing.
import { TickSet } from "./selection";
import type { SortOrder } from "./sorting";
import type {
  QuarantineEntry,
  ScanLocation,
  ScanProgress,
  ScanReport,
  SettingsView,
  SystemSnapshot,
} from "./types";

export type Page = "clean" | "quarantine" | "settings";
export type ToastKind = "ok" | "error";

export interface Toast {
  text: string;
  kind: ToastKind;
  /** Distinguishes two toasts with the same text, so each one enters anew. */
  serial: number;
  /** A page the toast offers to open ("查看隔离区" after a move). */
  goTo?: Page;
}

/**
 * Where one start-up load stands. A failed load keeps its own lasting message in its own place
 * until a retry succeeds; a later failed refresh of data already shown keeps the data.
 */
export type Load = { status: "loading" } | { status: "ready" } | { status: "failed"; error: string };

export interface Loads {
  locations: Load;
  quarantine: Load;
  disk: Load;
  settings: Load;
}

export type QuarantineSort = "newest" | "oldest" | "size-desc" | "size-asc" | "name";
/** Entries quarantined at least this many days ago; 0 for every entry. */
export type QuarantineAge = 0 | 7 | 30 | 90;

/** A batch action on the quarantine page waiting for its confirmation. */
export type QuarantineBatch = "restore-selected" | "restore-all" | "purge-selected" | "purge-all";

/** A move whose ticked findings reach beyond the category shown, waiting for the user's answer. */
export interface PendingMove {
  total: number;
  shown: number;
}

export const DEFAULT_BASE_URL = "https://api.openai.com/v1";
export const DEFAULT_MODEL = "gpt-4.1-mini";

export interface AppState {
  page: Page;
  locations: ScanLocation[];
  /** What the catalog says about itself (custom paths left out, and why). */
  locationWarnings: string[];
  selectedLocationIds: ReadonlySet<string>;
  detailsOpen: boolean;
  report: ScanReport | null;
  /**
   * Ticked findings. A single tick changes this set in place and bumps
   * `selectionVersion`, so a tick costs O(1) even with tens of thousands of
   * findings; bulk changes replace the set. Views depend on the version.
   */
  selectedArtifactIds: TickSet;
  selectionVersion: number;
  categoryFilter: string;
  sortOrder: SortOrder;
  scanning: boolean;
  progress: ScanProgress;
  operationBusy: boolean;
  quarantineEntries: QuarantineEntry[];
  settings: SettingsView;
  /** The settings as last read from or saved to the back end, without the form's edits. */
  storedSettings: SettingsView;
  /** True once `get_settings` has answered (always true in preview mode). */
  settingsLoaded: boolean;
  apiKeyDraft: string;
  clearKeyRequested: boolean;
  snapshot: SystemSnapshot | null;
  toast: Toast | null;
  pendingPurgeEntry: QuarantineEntry | null;
  personalConfirmOpen: boolean;
  aiAnswer: string;
  aiBusy: boolean;
  loads: Loads;
  /** Ticked quarantine entries; always a subset of the entries shown under the current filter. */
  selectedEntryIds: ReadonlySet<string>;
  quarantineCategory: string;
  quarantineAge: QuarantineAge;
  quarantineSort: QuarantineSort;
  pendingBatch: QuarantineBatch | null;
  pendingMove: PendingMove | null;
  /**
   * Asks the results section to take focus on its summary: after a scan (`reveal`: scrolled to
   * the top of the view) and after a move. A new serial is a new request.
   */
  resultsFocus: { serial: number; reveal: boolean } | null;
  /** Findings that the last move could not take, each with the back end's reason. */
  moveFailures: ReadonlyMap<string, string>;
  /** The results show only the findings of `moveFailures`. */
  failuresOnly: boolean;
  /** Why the last scan did not finish; shown in place of the results until the next scan. */
  scanFailure: string | null;
  /** Quarantine entries that the last restore or deletion could not handle, with the reasons. */
  entryFailures: ReadonlyMap<string, string>;
  /** The quarantine page shows only the entries of `entryFailures`. */
  entryFailuresOnly: boolean;
  /** Where "恢复默认设置" kept the settings file that could not be read. */
  settingsKeptFile: string | null;
  /** A save of the settings form is waiting for its answer (the key store may be asking the user). */
  settingsSaving: boolean;
  /** The page asked the back end to cancel the save in progress and waits for its answer. */
  settingsCancelling: boolean;
}

export const idleProgress: ScanProgress = {
  stage: "准备扫描",
  currentRoot: "",
  completedRoots: 0,
  totalRoots: 0,
  scannedEntries: 0,
  percent: 0,
};

/** The settings in force before anything was saved. */
export function defaultSettings(): SettingsView {
  return { llmBaseUrl: DEFAULT_BASE_URL, llmModel: DEFAULT_MODEL, customPaths: [], retentionDays: 30, hasApiKey: false };
}

export function initialState(): AppState {
  const settings = defaultSettings();
  return {
    page: "clean",
    locations: [],
    locationWarnings: [],
    selectedLocationIds: new Set(),
    detailsOpen: false,
    report: null,
    selectedArtifactIds: new TickSet(),
    selectionVersion: 0,
    categoryFilter: "all",
    sortOrder: "recommended",
    scanning: false,
    progress: idleProgress,
    operationBusy: false,
    quarantineEntries: [],
    settings,
    storedSettings: settings,
    settingsLoaded: false,
    apiKeyDraft: "",
    clearKeyRequested: false,
    snapshot: null,
    toast: null,
    pendingPurgeEntry: null,
    personalConfirmOpen: false,
    aiAnswer: "",
    aiBusy: false,
    loads: {
      locations: { status: "loading" },
      quarantine: { status: "loading" },
      disk: { status: "loading" },
      settings: { status: "loading" },
    },
    selectedEntryIds: new Set(),
    quarantineCategory: "all",
    quarantineAge: 0,
    quarantineSort: "newest",
    pendingBatch: null,
    pendingMove: null,
    resultsFocus: null,
    scanFailure: null,
    settingsSaving: false,
    settingsCancelling: false,
    settingsKeptFile: null,
    entryFailures: new Map(),
    entryFailuresOnly: false,
    moveFailures: new Map(),
    failuresOnly: false,
  };
}

export type Patch = Partial<AppState> | ((state: AppState) => Partial<AppState>);

export interface Store {
  getState(): AppState;
  set(patch: Patch): void;
  subscribe(listener: () => void): () => void;
}

export function createStore(state: AppState = initialState()): Store {
  const listeners = new Set<() => void>();
  return {
    getState: () => state,
    set(patch) {
      const change = typeof patch === "function" ? patch(state) : patch;
      state = { ...state, ...change };
      listeners.forEach((listener) => listener());
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** Whether a confirmation dialog covers the window, so everything behind it is inert. */
export function dialogOpen(s: AppState): boolean {
  return s.personalConfirmOpen || s.pendingPurgeEntry !== null || s.pendingBatch !== null || s.pendingMove !== null;
}
