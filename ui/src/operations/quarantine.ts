// The page "quarantine": the list with its filters and ticks, and restore and permanent deletion
// of one entry, of the ticked entries or of all, which all take the one path of `runOnEntries`.
import { errorText } from "../bridge";
import { reportReclaimedBytes } from "../derived";
import { formatBytes, formatCount } from "../format";
import { batchEntries, keptSelection } from "../quarantineView";
import type { AppState, QuarantineAge, QuarantineBatch, QuarantineSort } from "../state";
import type { OperationReport, QuarantineEntry } from "../types";
import type { Shell } from "./shell";

/** One restore or deletion, from a row or from a confirmation dialog. */
interface EntryRun {
  restoring: boolean;
  asCopy?: boolean;
  entries: readonly QuarantineEntry[];
  /** A row's action is answered with the back end's word on its entry; a batch with a summary. */
  single: boolean;
  /** Put before the reason when the command is refused. */
  refusedPrefix: string;
  /** Closes the dialog that asked, once the list is redrawn (a refusal keeps it open). */
  close: Partial<AppState>;
}

const refusedPrefixes: Record<QuarantineBatch, string> = {
  "restore-selected": "恢复失败：",
  "restore-all": "恢复失败：",
  "purge-selected": "永久删除失败：",
  "purge-all": "清空隔离区失败：",
};

/** The toast of a finished run. */
function outcome(run: EntryRun, result: OperationReport): [text: string, failed: boolean] {
  const failed = result.failed > 0;
  if (run.single) return [result.items[0]?.message ?? (run.restoring ? "恢复完成" : "删除完成"), failed];
  if (failed) {
    const done = run.restoring ? "已恢复" : "已删除";
    return [`${done} ${formatCount(result.succeeded)} 项，${formatCount(result.failed)} 项失败；失败项目仍保留在隔离区`, true];
  }
  if (run.restoring) return [`已恢复 ${formatCount(result.succeeded)} 项到原位置`, false];
  return [`已永久删除 ${formatCount(result.succeeded)} 项，释放 ${formatBytes(reportReclaimedBytes(result))}`, false];
}

/** The failed outcomes of a command on `ids` (one outcome per id, in order), by entry id. */
function failuresOf(ids: readonly string[], result: OperationReport): Map<string, string> {
  const failures = new Map<string, string>();
  result.items.forEach((item, i) => {
    if (!item.success && ids[i] !== undefined) failures.set(ids[i]!, item.message);
  });
  return failures;
}

export function createQuarantineOperations(shell: Shell) {
  const { get, set, backend, showToast, refreshQuarantineAndDisk } = shell;

  async function refreshFromButton() {
    try {
      await refreshQuarantineAndDisk();
    } catch (reason) {
      showToast(errorText(reason), "error");
    }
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
      if (!s.entryFailures.has(id)) return {};
      const failures = new Map(s.entryFailures);
      failures.delete(id);
      return { entryFailures: failures, entryFailuresOnly: failures.size > 0 && s.entryFailuresOnly };
    });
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

  /**
   * Restores or deletes entries with one command, redraws the list and the disk figures, keeps
   * what failed marked (and ticked, after a batch) and shows one toast. A refused command changes
   * nothing and leaves the dialog open.
   */
  async function runOnEntries(run: EntryRun) {
    if (get().operationBusy) return;
    const ids = run.entries.map((e) => e.id);
    if (ids.length === 0) {
      set(run.close);
      return;
    }
    set({ operationBusy: true });
    let result: OperationReport;
    try {
      result = run.restoring ? await backend().restoreItems(ids, run.asCopy) : await backend().purgeItems(ids);
    } catch (reason) {
      showToast(`${run.refusedPrefix}${errorText(reason)}`, "error");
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
    set({ ...run.close, operationBusy: false });
    const failures = failuresOf(ids, result);
    // A row's action leaves the other entries' ticks and marks alone unless its entry failed.
    if (!run.single || failures.size > 0) keepFailures(failures);
    else dismissFailure(ids[0]!);
    if (refreshFailure !== null) {
      showToast(errorText(refreshFailure), "error");
      return;
    }
    const [text, failed] = outcome(run, result);
    showToast(text, failed ? "error" : "ok");
  }

  async function restoreEntry(entry: QuarantineEntry) {
    await runOnEntries({ restoring: true, entries: [entry], single: true, refusedPrefix: "", close: {} });
  }

  /** Restores an entry whose place is taken as a copy beside it; the toast says where it went. */
  async function restoreAsCopy(entry: QuarantineEntry) {
    await runOnEntries({ restoring: true, asCopy: true, entries: [entry], single: true, refusedPrefix: "", close: {} });
  }

  function askPurgeEntry(entry: QuarantineEntry) {
    set({ pendingPurgeEntry: entry });
  }

  function cancelPurgeEntry() {
    set({ pendingPurgeEntry: null });
  }

  async function purgeEntry() {
    const entry = get().pendingPurgeEntry;
    if (!entry) return;
    await runOnEntries({ restoring: false, entries: [entry], single: true, refusedPrefix: "", close: { pendingPurgeEntry: null } });
  }

  function askBatch(pendingBatch: QuarantineBatch) {
    set({ pendingBatch });
  }

  function cancelBatch() {
    set({ pendingBatch: null });
  }

  /** Runs the confirmed batch action: one command for all its entries, one summary toast. */
  async function runBatch() {
    const s = get();
    const batch = s.pendingBatch;
    if (!batch) return;
    await runOnEntries({
      restoring: batch.startsWith("restore"),
      entries: batchEntries(s, batch),
      single: false,
      refusedPrefix: refusedPrefixes[batch],
      close: { pendingBatch: null, selectedEntryIds: new Set() },
    });
  }

  return {
    refreshFromButton,
    setEntryFailuresOnly,
    dismissFailure,
    setQuarantineView,
    toggleEntry,
    toggleAllEntries,
    restoreEntry,
    restoreAsCopy,
    askPurgeEntry,
    cancelPurgeEntry,
    purgeEntry,
    askBatch,
    cancelBatch,
    runBatch,
  };
}
