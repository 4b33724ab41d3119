// The results of the page "clean": ticking findings, the move into the quarantine and the model's
// second opinion.
import { errorText } from "../bridge";
import { inCategory, reportReclaimedBytes, selectedArtifacts, withoutFindings } from "../derived";
import { formatBytes, formatCount } from "../format";
import { TickSet } from "../selection";
import type { SortOrder } from "../sorting";
import type { AiArtifact, ScanArtifact } from "../types";
import type { Shell } from "./shell";

export function createResultsOperations(shell: Shell) {
  const { get, set, backend, showToast, focusRequest, replaceTicks, refreshQuarantineAndDisk } = shell;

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
      const via = backend();
      const result = await via.quarantineItems(ticked.map((a) => a.path));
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
      else if (via.preview) showToast(`已安全隔离 ${formatCount(result.succeeded)} 项`, "ok", "quarantine");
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
      set({ aiAnswer: (await backend().reviewWithAi(artifacts)).message });
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ aiBusy: false });
    }
  }

  function closeAnswer() {
    set({ aiAnswer: "" });
  }

  return {
    toggleArtifact,
    selectRecommended,
    selectAllVisible,
    clearVisible,
    setFailuresOnly,
    setCategoryFilter,
    setSortOrder,
    closePersonalConfirm,
    moveToQuarantine,
    answerMove,
    requestReview,
    closeAnswer,
  };
}
