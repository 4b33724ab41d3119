// Everything the pages can do. Each operation that calls a command tests
// for the bridge at the moment it runs and otherwise answers from the
// sample data (preview mode).
import { SAVE_CANCELLED, commands, errorText, hasBridge, listenScanProgress, noAnswerText, pickDirectory } from "./bridge";
import { inCategory, occupiedBytes, quarantineTotalBytes, reportReclaimedBytes, selectedArtifacts, sumSizes, withoutFindings } from "./derived";
import { formatBytes, formatCount } from "./format";
import { nextPreviewProgress } from "./previewTicker";
import {
  SAMPLE_REVIEW_ANSWER,
  sampleCustomLocation,
  sampleLocations,
  sampleReport,
  previewSnapshot,
} from "./sampleData";
import { isGroupSelected, type ScopeGroup } from "./scope";
import { TickSet } from "./selection";
import type { SortOrder } from "./sorting";
import { shownEntries } from "./quarantineView";
import type { AppState, Load, Loads, Page, QuarantineAge, QuarantineBatch, QuarantineSort, Store, ToastKind } from "./state";
import type { AiArtifact, OperationReport, QuarantineEntry, ScanArtifact, ScanProgress, ScanReport, SettingsView } from "./types";

export const TOAST_MS = 4200;
export const PREVIEW_TICK_MS = 90;
export const PREVIEW_SCAN_MS = 650;
export const FINISH_PAUSE_MS = 180;
/** A scan that sends no progress for this long is given up as not answering. */
export const SCAN_SILENCE_S = 120;

/** Shown when a save would overwrite stored settings that could not be read at start-up. */
export const SETTINGS_NOT_READ = "尚未读取到已保存的设置，暂不能保存，以免覆盖原有设置";

/** The retention field's own check, in the words the page uses: null when the value is fine. */
export function retentionProblem(days: number): string | null {
  return Number.isInteger(days) && days >= 1 && days <= 365 ? null : "隔离区保留天数请填写 1 到 365 之间的整数";
}

/** A settings view as the back end answered it: shown in the form and remembered as stored. */
function acceptSettings(view: SettingsView): Pick<AppState, "settings" | "storedSettings"> {
  return { settings: view, storedSettings: view };
}

/** The toast of a save, naming what the save changed: the retention, the model service or both. */
function saveToastText(s: AppState): string {
  const retention = s.settings.retentionDays !== s.storedSettings.retentionDays;
  const model =
    s.settings.llmBaseUrl !== s.storedSettings.llmBaseUrl ||
    s.settings.llmModel !== s.storedSettings.llmModel ||
    s.apiKeyDraft !== "" ||
    s.clearKeyRequested;
  if (retention && model) return "设置已保存";
  if (retention) return "隔离区保留天数已保存";
  return "模型服务设置已保存";
}

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export type Operations = ReturnType<typeof createOperations>;

export function createOperations(store: Store) {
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

  function focusRequest(s: AppState, reveal: boolean): AppState["resultsFocus"] {
    return { serial: (s.resultsFocus?.serial ?? 0) + 1, reveal };
  }

  function replaceTicks(ticks: TickSet) {
    set((s) => ({ selectedArtifactIds: ticks, selectionVersion: s.selectionVersion + 1 }));
  }

  // ---- shell -------------------------------------------------------------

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
      async () => (hasBridge() ? await commands.getScanCatalog() : { locations: sampleLocations, warnings: [] }),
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
      async () => (hasBridge() ? await commands.listQuarantine() : get().quarantineEntries),
      (entries) => ({ quarantineEntries: entries, selectedEntryIds: keptSelection({ ...get(), quarantineEntries: entries }) }),
    );
  }

  async function loadDisk() {
    await tracked(
      "disk",
      // The sample snapshot with the quarantine as it stands, so the figures keep agreeing with
      // the listed entries.
      async () =>
        hasBridge()
          ? await commands.getSystemSnapshot()
          : { ...previewSnapshot(), quarantineBytes: quarantineTotalBytes(get().quarantineEntries) },
      (snapshot) => ({ snapshot }),
    );
  }

  async function loadSettings() {
    if (!hasBridge()) {
      set((s) => ({ settingsLoaded: true, loads: { ...s.loads, settings: { status: "ready" } } }));
      return;
    }
    await tracked("settings", () => commands.getSettings(), (settings) => ({ ...acceptSettings(settings), settingsLoaded: true }));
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
    if (hasBridge()) {
      listenScanProgress((progress) => set({ progress }))
        .then((release) => {
          if (disposed) release();
          else unsubscribe = release;
        })
        .catch((reason) => showToast(`无法读取扫描进度：${errorText(reason)}`, "error"));
    }
    return () => {
      disposed = true;
      unsubscribe?.();
      clearTimeout(toastTimer);
    };
  }

  function setPage(page: Page) {
    set({ page });
  }

  // ---- scan scope ----------------------------------------------------------

  function setLocationTicks(update: (ticked: Set<string>) => void) {
    set((s) => {
      const ticked = new Set(s.selectedLocationIds);
      update(ticked);
      return { selectedLocationIds: ticked };
    });
  }

  function toggleGroup(group: ScopeGroup) {
    if (group.memberIds.length === 0) return;
    const allTicked = isGroupSelected(group, get().selectedLocationIds);
    setLocationTicks((ticked) => group.memberIds.forEach((id) => (allTicked ? ticked.delete(id) : ticked.add(id))));
  }

  function toggleLocation(id: string) {
    setLocationTicks((ticked) => (ticked.has(id) ? ticked.delete(id) : ticked.add(id)));
  }

  function selectAllLocations() {
    set((s) => ({ selectedLocationIds: new Set(s.locations.map((l) => l.id)) }));
  }

  function clearAllLocations() {
    set({ selectedLocationIds: new Set() });
  }

  function toggleDetails() {
    set((s) => ({ detailsOpen: !s.detailsOpen }));
  }

  async function addCustomDirectory() {
    if (!hasBridge()) {
      set((s) => ({
        locations: s.locations.some((l) => l.id === sampleCustomLocation.id)
          ? s.locations
          : [...s.locations, sampleCustomLocation],
        selectedLocationIds: new Set([...s.selectedLocationIds, sampleCustomLocation.id]),
      }));
      showToast("已添加示例自定义目录");
      return;
    }
    if (!get().settingsLoaded) {
      showToast(SETTINGS_NOT_READ, "error");
      return;
    }
    try {
      const chosen = await pickDirectory("选择开发项目所在目录");
      if (!chosen) return;
      const settings = get().settings;
      const lowered = chosen.toLowerCase();
      if (settings.customPaths.some((p) => p.toLowerCase() === lowered)) {
        showToast("这个目录已经添加过了", "error");
        return;
      }
      const saved = await commands.saveSettings({
        llmBaseUrl: settings.llmBaseUrl,
        llmModel: settings.llmModel,
        customPaths: [...settings.customPaths, chosen],
        retentionDays: settings.retentionDays,
        apiKey: null,
        clearApiKey: false,
      });
      set(acceptSettings(saved));
      await loadLocations();
      showToast("已添加自定义扫描目录");
    } catch (reason) {
      showToast(errorText(reason), "error");
      await readBackAfterFailedSave();
    }
  }

  /**
   * A save can fail after the settings file was written (the key store is asked last, and a
   * locked keyring may refuse). Reads back what is stored, keeping unsaved edits of the address
   * and model, so that a later save does not write an older folder list over the stored one.
   */
  async function readBackAfterFailedSave() {
    await Promise.allSettled([
      loadLocations(),
      commands.getSettings().then((stored) =>
        set((s) => ({
          settings: { ...stored, llmBaseUrl: s.settings.llmBaseUrl, llmModel: s.settings.llmModel },
          storedSettings: stored,
        })),
      ),
    ]);
  }

  // ---- scanning ------------------------------------------------------------

  async function startScan() {
    const s = get();
    if (s.scanning) return;
    const paths = s.locations.filter((l) => s.selectedLocationIds.has(l.id)).map((l) => l.path);
    if (paths.length === 0) {
      showToast("请至少选择一个扫描位置", "error");
      return;
    }
    set({
      scanning: true,
      scanFailure: null,
      aiAnswer: "",
      progress: { stage: "准备扫描", currentRoot: "", completedRoots: 0, totalRoots: paths.length, scannedEntries: 0, percent: 2 },
    });
    let ticker: ReturnType<typeof setInterval> | undefined;
    let done = false;
    try {
      let scanned: ScanReport;
      if (hasBridge()) {
        scanned = await untilSilent(commands.scanArtifacts(paths));
      } else {
        ticker = setInterval(() => set((st) => ({ progress: nextPreviewProgress(st.progress, paths) })), PREVIEW_TICK_MS);
        await delay(PREVIEW_SCAN_MS);
        scanned = sampleReport(paths.length);
      }
      // A finding that occupies nothing frees nothing: it is not listed.
      const report = scanned.artifacts.some((a) => occupiedBytes(a) === 0)
        ? withoutFindings(scanned, (a) => occupiedBytes(a) === 0)
        : scanned;
      clearInterval(ticker);
      if (report.failure) {
        // A scan that stopped: the findings of the roots it finished are listed
        // (marked incomplete) under the failure panel, which takes focus.
        const reason = report.failure;
        set((st) => ({
          moveFailures: new Map(),
          failuresOnly: false,
          report,
          selectedArtifactIds: TickSet.of(report.artifacts.filter((a) => a.selectedByDefault)),
          selectionVersion: st.selectionVersion + 1,
          detailsOpen: false,
          scanFailure: reason,
        }));
        return;
      }
      // The simulation stops with the answer, so the finishing pause shows
      // the final figures. The pause starts now and runs while the report
      // is taken in and laid out.
      const pause = delay(FINISH_PAUSE_MS);
      const finished: ScanProgress = {
        stage: "扫描完成",
        currentRoot: "",
        completedRoots: report.rootsScanned,
        totalRoots: report.rootsScanned,
        scannedEntries: report.scannedEntries,
        percent: 100,
      };
      set((st) => ({
        progress: finished,
        moveFailures: new Map(),
        failuresOnly: false,
        report,
        selectedArtifactIds: TickSet.of(report.artifacts.filter((a) => a.selectedByDefault)),
        selectionVersion: st.selectionVersion + 1,
        detailsOpen: false,
      }));
      await pause;
      done = true;
      if (report.warnings.length > 0) {
        showToast(`扫描完成，找到 ${formatCount(report.artifacts.length)} 个可清理项；${formatCount(report.warnings.length)} 条扫描提示`, "error");
      } else {
        showToast(`扫描完成，找到 ${formatCount(report.artifacts.length)} 个可清理项`);
      }
    } catch (reason) {
      // The failure stays where the results go, with a retry, until the next scan.
      set({ scanFailure: errorText(reason) });
    } finally {
      clearInterval(ticker);
      // The new results come into view and take focus.
      set((st) => ({ scanning: false, ...(done ? { resultsFocus: focusRequest(st, true) } : {}) }));
    }
  }

  /** Waits for a scan while it sends progress; gives up after a silence of SCAN_SILENCE_S. */
  function untilSilent<T>(work: Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const arm = () => {
        clearTimeout(timer);
        timer = setTimeout(() => reject(noAnswerText(SCAN_SILENCE_S)), SCAN_SILENCE_S * 1000);
      };
      let last = get().progress;
      const unsubscribe = store.subscribe(() => {
        const progress = get().progress;
        if (progress !== last) {
          last = progress;
          arm();
        }
      });
      arm();
      work.then(resolve, reject).finally(() => {
        clearTimeout(timer);
        unsubscribe();
      });
    });
  }

  // ---- results ---------------------------------------------------------------

  function toggleArtifact(artifact: ScanArtifact) {
    set((s) => {
      const ticks = s.selectedArtifactIds;
      ticks.set(artifact, !ticks.has(artifact.id));
      return { selectionVersion: s.selectionVersion + 1 };
    });
  }

  /** Applies `tick` to every finding of the current category, on a copy of the ticks. */
  function retickShown(tick: (artifact: ScanArtifact) => boolean) {
    const { report, categoryFilter, selectedArtifactIds, failuresOnly, moveFailures } = get();
    if (!report) return;
    const ticks = selectedArtifactIds.copy(report.artifacts);
    for (const a of inCategory(report.artifacts, categoryFilter)) {
      if (!failuresOnly || moveFailures.has(a.id)) ticks.set(a, tick(a));
    }
    replaceTicks(ticks);
  }

  function selectRecommended() {
    retickShown((a) => a.selectedByDefault);
  }

  function selectAllVisible() {
    retickShown(() => true);
  }

  function clearVisible() {
    retickShown(() => false);
  }

  function setFailuresOnly(failuresOnly: boolean) {
    set({ failuresOnly });
  }

  function setCategoryFilter(categoryFilter: string) {
    set({ categoryFilter });
  }

  function setSortOrder(sortOrder: SortOrder) {
    set({ sortOrder });
  }

  function closePersonalConfirm() {
    set({ personalConfirmOpen: false });
  }

  function uniqueEntryId(base: string, taken: Set<string>): string {
    let id = base;
    for (let n = 2; taken.has(id); n += 1) id = `${base}-${n}`;
    taken.add(id);
    return id;
  }

  /**
   * Moves the ticked findings. Ticked findings hidden by the category filter are not moved
   * unasked: the user first says whether the move takes them too (`scopeAnswered`), then
   * confirms personal files (`confirmed`, which implies the first answer).
   */
  async function moveToQuarantine(confirmed = false, scopeAnswered = false) {
    const s = get();
    if (s.operationBusy) return;
    const ticked = selectedArtifacts(s.report, s.selectedArtifactIds);
    if (ticked.length === 0) return;
    if (!confirmed && !scopeAnswered && s.categoryFilter !== "all") {
      const shown = s.selectedArtifactIds.inCategory(s.categoryFilter);
      if (shown < ticked.length) {
        set({ pendingMove: { total: ticked.length, shown } });
        return;
      }
    }
    if (!confirmed && ticked.some((a) => a.risk === "high")) {
      set({ personalConfirmOpen: true });
      return;
    }
    set({ personalConfirmOpen: false, operationBusy: true });
    let answered = false;
    try {
      if (!hasBridge()) {
        answered = true;
        const now = new Date().toISOString();
        const movedBytes = sumSizes(ticked);
        const movedIds = new Set(ticked.map((a) => a.id));
        set((st) => {
          const taken = new Set(st.quarantineEntries.map((e) => e.id));
          const added: QuarantineEntry[] = ticked.map((a) => ({
            id: uniqueEntryId(`demo-q-${a.id}`, taken),
            name: a.name,
            originalPath: a.path,
            category: a.category,
            sizeBytes: a.sizeBytes,
            itemCount: a.itemCount,
            quarantinedAt: now,
            ...(a.allocatedBytes !== undefined && { allocatedBytes: a.allocatedBytes }),
          }));
          return {
            quarantineEntries: [...added, ...st.quarantineEntries],
            snapshot: st.snapshot && { ...st.snapshot, quarantineBytes: st.snapshot.quarantineBytes + movedBytes },
            report: st.report && withoutFindings(st.report, (a) => movedIds.has(a.id)),
            selectedArtifactIds: new TickSet(),
            selectionVersion: st.selectionVersion + 1,
          };
        });
        showToast(`已安全隔离 ${formatCount(ticked.length)} 项`, "ok", "quarantine");
        return;
      }
      const result = await commands.quarantineItems(ticked.map((a) => a.path));
      answered = true;
      const moved = new Set(result.items.filter((item) => item.success).map((item) => item.target));
      // The findings that stayed keep their ticks and carry their reasons, so they can be found.
      const byPath = new Map(ticked.map((a) => [a.path, a]));
      const failures = new Map<string, string>();
      for (const item of result.items) {
        const artifact = !item.success ? byPath.get(item.target) : undefined;
        if (artifact) failures.set(artifact.id, item.message);
      }
      set((st) => ({
        report: st.report && withoutFindings(st.report, (a) => moved.has(a.path)),
        selectedArtifactIds: TickSet.of(ticked.filter((a) => failures.has(a.id))),
        selectionVersion: st.selectionVersion + 1,
        moveFailures: failures,
        failuresOnly: failures.size > 0 && st.failuresOnly,
      }));
      await refreshQuarantineAndDisk();
      if (result.failed > 0) showToast(`已隔离 ${formatCount(result.succeeded)} 项，${formatCount(result.failed)} 项失败`, "error");
      else showToast(`已安全隔离 ${formatCount(result.succeeded)} 项，共 ${formatBytes(reportReclaimedBytes(result))}`, "ok", "quarantine");
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      // Focus goes to the summary of what is still listed.
      set((st) => ({ operationBusy: false, ...(answered ? { resultsFocus: focusRequest(st, false) } : {}) }));
    }
  }

  /** The answer to the question whether a move takes ticked findings outside the category shown. */
  function answerMove(scope: "shown" | "all" | null) {
    set({ pendingMove: null });
    if (scope === null) return;
    if (scope === "shown") {
      const { report, categoryFilter, selectedArtifactIds } = get();
      if (report) replaceTicks(selectedArtifactIds.copy(inCategory(report.artifacts, categoryFilter)));
    }
    void moveToQuarantine(false, true);
  }

  async function requestReview() {
    const s = get();
    if (s.aiBusy) return;
    const ticked = selectedArtifacts(s.report, s.selectedArtifactIds);
    if (ticked.length === 0) return;
    set({ aiBusy: true });
    try {
      const artifacts: AiArtifact[] = ticked.map((a) => ({
        name: a.name,
        category: a.category,
        source: a.source,
        sizeBytes: a.sizeBytes,
        ageDays: a.ageDays ?? null,
        risk: a.risk,
      }));
      const message = hasBridge() ? (await commands.reviewWithAi(artifacts)).message : SAMPLE_REVIEW_ANSWER;
      set({ aiAnswer: message });
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ aiBusy: false });
    }
  }

  function closeAnswer() {
    set({ aiAnswer: "" });
  }

  // ---- quarantine --------------------------------------------------------------

  async function refreshFromButton() {
    try {
      await refreshQuarantineAndDisk();
    } catch (reason) {
      showToast(errorText(reason), "error");
    }
  }

  /** The ticked entries that are still listed and shown under the current filters. */
  function keptSelection(s: AppState): ReadonlySet<string> {
    if (s.selectedEntryIds.size === 0) return s.selectedEntryIds;
    const kept = new Set<string>();
    for (const e of shownEntries(s.quarantineEntries, s.quarantineCategory, s.quarantineAge, s.quarantineSort)) {
      if (s.selectedEntryIds.has(e.id)) kept.add(e.id);
    }
    return kept;
  }

  /** The failed outcomes of a command on `ids` (one outcome per id, in order), by entry id. */
  function failuresOf(ids: readonly string[], result: OperationReport): Map<string, string> {
    const failures = new Map<string, string>();
    result.items.forEach((item, i) => {
      if (!item.success && ids[i] !== undefined) failures.set(ids[i]!, item.message);
    });
    return failures;
  }

  /** Failures that stay listed until dealt with: the failed entries stay ticked and show why. */
  function keepFailures(failures: Map<string, string>) {
    set((s) => {
      const listed = new Set(s.quarantineEntries.map((e) => e.id));
      const kept = new Map([...failures].filter(([id]) => listed.has(id)));
      return {
        entryFailures: kept,
        entryFailuresOnly: kept.size > 0 && s.entryFailuresOnly,
        selectedEntryIds: new Set(kept.keys()),
      };
    });
  }

  function setEntryFailuresOnly(entryFailuresOnly: boolean) {
    set((s) => ({
      entryFailuresOnly,
      selectedEntryIds: entryFailuresOnly ? new Set([...s.selectedEntryIds].filter((id) => s.entryFailures.has(id))) : s.selectedEntryIds,
    }));
  }

  /** A failure that was read and left alone: the entry stays in the quarantine, unmarked. */
  function dismissFailure(id: string) {
    set((s) => {
      const failures = new Map(s.entryFailures);
      failures.delete(id);
      return { entryFailures: failures, entryFailuresOnly: failures.size > 0 && s.entryFailuresOnly };
    });
  }

  /** Restores an entry whose place is taken as a copy beside it; the toast says where it went. */
  async function restoreAsCopy(entry: QuarantineEntry) {
    if (get().operationBusy || !hasBridge()) return;
    set({ operationBusy: true });
    try {
      const result = await commands.restoreItems([entry.id], true);
      await refreshQuarantineAndDisk();
      if (result.failed > 0) keepFailures(failuresOf([entry.id], result));
      else dismissFailure(entry.id);
      showToast(result.items[0]?.message ?? "恢复完成", result.failed > 0 ? "error" : "ok");
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ operationBusy: false });
    }
  }

  function setQuarantineView(change: { quarantineCategory?: string; quarantineAge?: QuarantineAge; quarantineSort?: QuarantineSort }) {
    set((s) => ({ ...change, selectedEntryIds: keptSelection({ ...s, ...change }) }));
  }

  function toggleEntry(id: string) {
    set((s) => {
      const ids = new Set(s.selectedEntryIds);
      if (ids.has(id)) ids.delete(id);
      else ids.add(id);
      return { selectedEntryIds: ids };
    });
  }

  /** Ticks every entry shown, or unticks all when every shown entry is ticked already. */
  function toggleAllEntries(shown: readonly QuarantineEntry[]) {
    set((s) => ({
      selectedEntryIds:
        shown.length > 0 && s.selectedEntryIds.size === shown.length ? new Set() : new Set(shown.map((e) => e.id)),
    }));
  }

  function askBatch(pendingBatch: QuarantineBatch) {
    set({ pendingBatch });
  }

  function cancelBatch() {
    set({ pendingBatch: null });
  }

  /** The entries a batch action addresses, in list order. */
  function batchEntries(s: AppState, batch: QuarantineBatch): QuarantineEntry[] {
    return batch === "restore-all" ? s.quarantineEntries : s.quarantineEntries.filter((e) => s.selectedEntryIds.has(e.id));
  }

  /** Runs the confirmed batch action: one command for all its entries, one summary toast. */
  async function runBatch() {
    const s = get();
    const batch = s.pendingBatch;
    if (!batch || s.operationBusy) return;
    const entries = batchEntries(s, batch);
    const restoring = batch !== "purge-selected";
    if (entries.length === 0) {
      set({ pendingBatch: null });
      return;
    }
    if (!hasBridge()) {
      removePreviewEntries(entries);
      set({ pendingBatch: null, selectedEntryIds: new Set() });
      showToast(
        restoring
          ? `已恢复 ${formatCount(entries.length)} 项到原位置`
          : `已永久删除 ${formatCount(entries.length)} 项，释放 ${formatBytes(sumSizes(entries))}`,
      );
      return;
    }
    set({ operationBusy: true });
    let result: OperationReport;
    try {
      const ids = entries.map((e) => e.id);
      result = restoring ? await commands.restoreItems(ids) : await commands.purgeItems(ids);
    } catch (reason) {
      // A refused command keeps the dialog open; the list is as it was.
      showToast(`${restoring ? "恢复失败：" : "永久删除失败："}${errorText(reason)}`, "error");
      set({ operationBusy: false });
      return;
    }
    // The dialog stays up, busy, until the list is redrawn, so focus returns to the new list.
    let refreshFailure: unknown = null;
    try {
      await refreshQuarantineAndDisk();
    } catch (reason) {
      refreshFailure = reason;
    }
    set({ pendingBatch: null, selectedEntryIds: new Set(), operationBusy: false });
    keepFailures(failuresOf(entries.map((e) => e.id), result));
    if (refreshFailure !== null) {
      showToast(errorText(refreshFailure), "error");
    } else if (result.failed > 0) {
      const done = restoring ? "已恢复" : "已删除";
      showToast(`${done} ${formatCount(result.succeeded)} 项，${formatCount(result.failed)} 项失败；失败项目仍保留在隔离区`, "error");
    } else if (restoring) {
      showToast(`已恢复 ${formatCount(result.succeeded)} 项到原位置`);
    } else {
      showToast(`已永久删除 ${formatCount(result.succeeded)} 项，释放 ${formatBytes(reportReclaimedBytes(result))}`);
    }
  }

  function removePreviewEntries(leaving: readonly QuarantineEntry[]) {
    const ids = new Set(leaving.map((e) => e.id));
    const bytes = sumSizes(leaving);
    set((s) => ({
      quarantineEntries: s.quarantineEntries.filter((e) => !ids.has(e.id)),
      selectedEntryIds: new Set([...s.selectedEntryIds].filter((id) => !ids.has(id))),
      snapshot: s.snapshot && { ...s.snapshot, quarantineBytes: Math.max(0, s.snapshot.quarantineBytes - bytes) },
    }));
  }

  async function restoreEntry(entry: QuarantineEntry) {
    if (get().operationBusy) return;
    if (!hasBridge()) {
      removePreviewEntries([entry]);
      showToast("已恢复到原位置");
      return;
    }
    set({ operationBusy: true });
    try {
      const result = await commands.restoreItems([entry.id]);
      await refreshQuarantineAndDisk();
      if (result.failed > 0) keepFailures(failuresOf([entry.id], result));
      showToast(result.items[0]?.message ?? "恢复完成", result.failed > 0 ? "error" : "ok");
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ operationBusy: false });
    }
  }

  function askPurgeEntry(entry: QuarantineEntry) {
    set({ pendingPurgeEntry: entry });
  }

  function cancelPurgeEntry() {
    set({ pendingPurgeEntry: null });
  }

  async function purgeEntry() {
    const { pendingPurgeEntry: entry, operationBusy } = get();
    if (!entry || operationBusy) return;
    if (!hasBridge()) {
      removePreviewEntries([entry]);
      set({ pendingPurgeEntry: null });
      showToast("已永久删除");
      return;
    }
    set({ operationBusy: true });
    try {
      const result = await commands.purgeItems([entry.id]);
      set({ pendingPurgeEntry: null });
      await refreshQuarantineAndDisk();
      if (result.failed > 0) keepFailures(failuresOf([entry.id], result));
      showToast(result.items[0]?.message ?? "删除完成", result.failed > 0 ? "error" : "ok");
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ operationBusy: false });
    }
  }

  function openPurgeAll() {
    set({ purgeAllOpen: true });
  }

  function closePurgeAll() {
    set({ purgeAllOpen: false });
  }

  async function purgeAll() {
    const { quarantineEntries: entries, operationBusy } = get();
    if (operationBusy) return;
    if (entries.length === 0) {
      set({ purgeAllOpen: false });
      return;
    }
    const expectedBytes = quarantineTotalBytes(entries);
    if (!hasBridge()) {
      removePreviewEntries(entries);
      set({ purgeAllOpen: false });
      showToast(`已永久删除 ${formatCount(entries.length)} 项，释放 ${formatBytes(expectedBytes)}`);
      return;
    }
    set({ operationBusy: true });
    try {
      const ids = entries.map((e) => e.id);
      const result = await commands.purgeItems(ids);
      set({ purgeAllOpen: false });
      await refreshQuarantineAndDisk();
      keepFailures(failuresOf(ids, result));
      if (result.failed > 0) {
        showToast(`已删除 ${formatCount(result.succeeded)} 项，${formatCount(result.failed)} 项失败；失败项目仍保留在隔离区`, "error");
      } else {
        showToast(`已永久删除 ${formatCount(result.succeeded)} 项，释放 ${formatBytes(reportReclaimedBytes(result))}`);
      }
    } catch (reason) {
      showToast(`清空隔离区失败：${errorText(reason)}`, "error");
    } finally {
      set({ operationBusy: false });
    }
  }

  // ---- settings ------------------------------------------------------------------

  function editSettings(change: { llmBaseUrl?: string; llmModel?: string; retentionDays?: number }) {
    set((s) => ({ settings: { ...s.settings, ...change } }));
  }

  function setApiKeyDraft(apiKeyDraft: string) {
    set({ apiKeyDraft, clearKeyRequested: false });
  }

  function setClearKeyRequested(clearKeyRequested: boolean) {
    set({ clearKeyRequested });
  }

  /** Saves the form; a failure is thrown to the caller with everything typed kept. */
  async function persistSettings(signal?: AbortSignal) {
    const s = get();
    if (!hasBridge()) {
      // A delete request wins over a typed key, as it does in the back end.
      const hasApiKey = s.clearKeyRequested ? false : s.settings.hasApiKey || s.apiKeyDraft.trim() !== "";
      set({ ...acceptSettings({ ...s.settings, hasApiKey }), apiKeyDraft: "", clearKeyRequested: false });
      return;
    }
    if (!s.settingsLoaded) throw SETTINGS_NOT_READ;
    const invalid = retentionProblem(s.settings.retentionDays);
    if (invalid) throw invalid;
    const saved = await commands.saveSettings({
      llmBaseUrl: s.settings.llmBaseUrl,
      llmModel: s.settings.llmModel,
      customPaths: s.settings.customPaths,
      retentionDays: s.settings.retentionDays,
      apiKey: s.apiKeyDraft !== "" ? s.apiKeyDraft : null,
      clearApiKey: s.clearKeyRequested,
    }, signal);
    set({ ...acceptSettings(saved), apiKeyDraft: "", clearKeyRequested: false });
  }

  /**
   * Puts the defaults in force when the settings file cannot be read: the back end renames the
   * file beside itself (never deleting it) and the page shows where it went.
   */
  async function resetSettings() {
    if (!hasBridge() || get().settingsSaving) return;
    set({ settingsSaving: true });
    try {
      const { keptFile, ...view } = await commands.resetSettings();
      set((s) => ({
        ...acceptSettings(view),
        settingsLoaded: true,
        settingsKeptFile: keptFile || null,
        loads: { ...s.loads, settings: { status: "ready" } },
      }));
      showToast(keptFile ? "已恢复默认设置，原设置文件已改名保留" : "已恢复默认设置");
      await loadLocations().catch(() => undefined);
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ settingsSaving: false });
    }
  }

  /**
   * Asks the back end to cancel the save in progress: a save waiting for the key store's unlock
   * prompt dismisses it and answers SAVE_CANCELLED, having changed nothing. The page goes on
   * waiting for that answer, so it reports a cancel only when nothing was saved; a save that
   * went through before the cancel reached it is reported as saved.
   */
  function cancelSave() {
    const s = get();
    if (!s.settingsSaving || s.settingsCancelling || !hasBridge()) return;
    set({ settingsCancelling: true });
    commands.cancelSettingsSave().catch((reason) => showToast(errorText(reason), "error"));
  }

  async function saveSettings() {
    const before = get();
    const invalid = retentionProblem(before.settings.retentionDays);
    if (invalid) {
      showToast(invalid, "error");
      return;
    }
    if (before.settingsSaving) return;
    set({ settingsSaving: true, settingsCancelling: false });
    try {
      await persistSettings();
      showToast(get().settingsCancelling ? `取消时保存已完成：${saveToastText(before)}` : saveToastText(before));
    } catch (reason) {
      // A cancelled save changed nothing: what was typed stays in the form, unsaved.
      if (reason === SAVE_CANCELLED) showToast(SAVE_CANCELLED);
      else showToast(errorText(reason), "error");
    } finally {
      set({ settingsSaving: false, settingsCancelling: false });
    }
  }

  /** Removes a custom scan folder from the settings at once, then reloads the catalog. */
  async function removeCustomPath(path: string) {
    const s = get();
    const customPaths = s.settings.customPaths.filter((p) => p !== path);
    if (!hasBridge()) {
      set((st) => ({ settings: { ...st.settings, customPaths }, storedSettings: { ...st.storedSettings, customPaths } }));
      showToast("已移除自定义扫描目录");
      return;
    }
    if (!s.settingsLoaded) {
      showToast(SETTINGS_NOT_READ, "error");
      return;
    }
    try {
      const saved = await commands.saveSettings({
        llmBaseUrl: s.settings.llmBaseUrl,
        llmModel: s.settings.llmModel,
        customPaths,
        retentionDays: s.settings.retentionDays,
        apiKey: null,
        clearApiKey: false,
      });
      set(acceptSettings(saved));
      await loadLocations();
      showToast("已移除自定义扫描目录");
    } catch (reason) {
      showToast(errorText(reason), "error");
    }
  }

  async function testConnection() {
    if (get().aiBusy) return;
    set({ aiBusy: true });
    try {
      await persistSettings();
      const message = hasBridge() ? (await commands.testAiConnection()).message : "连接测试成功";
      showToast(message);
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ aiBusy: false });
    }
  }

  return {
    showToast,
    dismissToast,
    followToast,
    start,
    retry,
    loadLocations,
    refreshQuarantineAndDisk,
    setPage,
    toggleGroup,
    toggleLocation,
    selectAllLocations,
    clearAllLocations,
    toggleDetails,
    addCustomDirectory,
    startScan,
    cancelSave,
    resetSettings,
    restoreAsCopy,
    dismissFailure,
    setEntryFailuresOnly,
    setFailuresOnly,
    toggleArtifact,
    selectRecommended,
    selectAllVisible,
    clearVisible,
    setCategoryFilter,
    setSortOrder,
    closePersonalConfirm,
    moveToQuarantine,
    answerMove,
    requestReview,
    closeAnswer,
    refreshFromButton,
    restoreEntry,
    askPurgeEntry,
    cancelPurgeEntry,
    purgeEntry,
    openPurgeAll,
    closePurgeAll,
    purgeAll,
    setQuarantineView,
    toggleEntry,
    toggleAllEntries,
    askBatch,
    cancelBatch,
    runBatch,
    editSettings,
    removeCustomPath,
    setApiKeyDraft,
    setClearKeyRequested,
    saveSettings,
    testConnection,
  };
}
