import { Archive, Bot, RefreshCw, ShieldCheck, TriangleAlert } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { ChoiceControl } from "../components/ChoiceControl";
import { filterTabs } from "../categories";
import { reportTotalBytes } from "../derived";
import { formatBytes, formatCount, formatSeconds } from "../format";
import { prepareNameOrder, sortOptions, visibleArtifacts } from "../sorting";
import { projectTicks, projectsOf, type ProjectGroup } from "../projects";
import { prepareSpaceTree } from "../spaceTree";
import type { ScanArtifact, ScanReport } from "../types";
import { ArtifactList } from "./ArtifactList";
import { ProjectsView } from "./ProjectsView";
import { SpaceMap, type SpaceFilter } from "./SpaceMap";
import type { ViewProps } from "./types";
import type { AppState } from "../state";

/** Where focus goes after a dialog whose opener is disabled or gone: the results list. */
const focusResults = () =>
  document.querySelector<HTMLElement>(".results-section .artifact-list") ?? document.querySelector<HTMLElement>(".scan-button");

/** The results and review section of the page "clean". */
export function ResultsSection({ state, ops, report, pending }: ViewProps & { report: ScanReport; pending: boolean }) {
  const { categoryFilter, sortOrder, selectedArtifactIds: ticked } = state;

  const { moveFailures: failures, failuresOnly } = state;
  // The findings list or the projects view; a rectangle of the picture narrows the list.
  const [view, setView] = useState<"findings" | "projects">("findings");
  const [spaceFilter, setSpaceFilter] = useState<SpaceFilter | null>(null);
  // A new scan starts without the last one's rectangle.
  const scanKey = `${report.durationMs}/${report.scannedEntries}/${report.rootsScanned}`;
  useEffect(() => setSpaceFilter(null), [scanKey]);
  const visible = useMemo(() => {
    let shown = failuresOnly ? report.artifacts.filter((a) => failures.has(a.id)) : report.artifacts;
    if (spaceFilter) shown = shown.filter((a) => spaceFilter.ids.has(a.id));
    return visibleArtifacts(shown, categoryFilter, sortOrder);
  }, [report, categoryFilter, sortOrder, failuresOnly, failures, spaceFilter]);
  const projects = useMemo(() => projectsOf(report.artifacts), [report.artifacts]);
  const outsideProjects = useMemo(() => report.artifacts.filter((a) => !a.project).length, [report.artifacts]);
  const toggleProject = (group: ProjectGroup) => {
    const tick = projectTicks(group, ticked) !== "all";
    for (const finding of group.findings) if (ticked.has(finding.id) !== tick) ops.toggleArtifact(finding);
  };
  // The picture's tree is built in short slices from the moment the results arrive, after the
  // list has rendered; the picture is then laid out and drawn at once, during the finishing
  // pause when it fits (hidden, like the list, until the scan ends), so it comes with the list.
  // After a move the previous picture of the same scan stays until the new one is ready.
  const [mapTree, setMapTree] = useState<{ artifacts: readonly ScanArtifact[]; locations: AppState["locations"]; scan: string } | null>(null);
  useEffect(() => {
    const { artifacts } = report;
    const { locations } = state;
    return prepareSpaceTree(artifacts, locations, () => setMapTree({ artifacts, locations, scan: scanKey }));
    // The scan's key follows the report.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [report, state.locations]);
  const map = mapTree?.scan === scanKey ? mapTree : null;
  // The name order is the costly one; it is prepared between other work
  // once the results are shown, so choosing it later is quick.
  useEffect(() => (pending ? undefined : prepareNameOrder(report.artifacts)), [report.artifacts, pending]);
  // The tick set keeps running totals, so nothing here walks the report.
  const selection = {
    count: ticked.count,
    bytes: ticked.bytes,
    highRisk: ticked.highRisk,
    visibleTicked: ticked.inCategory(categoryFilter),
  };

  // Findings per category for the filter tabs, counted once per report.
  const counts = useMemo(() => {
    const byCategory = new Map<string, number>([["all", report.artifacts.length]]);
    for (const a of report.artifacts) byCategory.set(a.category, (byCategory.get(a.category) ?? 0) + 1);
    return byCategory;
  }, [report.artifacts]);

  // A request for focus (after a scan, after a move) lands on the summary of what is listed.
  const summaryRef = useRef<HTMLDivElement>(null);
  const focusRequest = state.resultsFocus;
  useEffect(() => {
    const summary = summaryRef.current;
    if (!focusRequest || pending || !summary) return;
    if (focusRequest.reveal) summary.closest(".results-section")?.scrollIntoView?.({ block: "start" });
    summary.focus({ preventScroll: focusRequest.reveal });
    // Only a new request moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusRequest?.serial]);

  const nothingTicked = selection.count === 0;
  const allVisibleTicked = visible.length > 0 && selection.visibleTicked === visible.length;

  return (
    <section
      className={pending ? "results-section pending" : "results-section"}
      aria-hidden={pending || undefined}
      inert={pending || undefined}
    >
      <div className="results-heading">
        <div className="results-summary" ref={summaryRef} tabIndex={-1}>
          <h2>扫描结果</h2>
          <p>
            发现 {formatCount(report.artifacts.length)} 项，占用空间 {formatBytes(reportTotalBytes(report))}
          </p>
          {report.failure && <p className="results-incomplete">结果不完整：只含已扫描完的位置</p>}
        </div>
        <span className="results-meta">
          {formatCount(report.rootsScanned)} 个位置 · {formatSeconds(report.durationMs)} 秒
        </span>
      </div>

      {map && map.artifacts.length > 0 && (
        <SpaceMap
          artifacts={map.artifacts}
          locations={map.locations}
          filter={spaceFilter}
          onFilter={(filter) => {
            setSpaceFilter(filter);
            if (filter) setView("findings");
          }}
        />
      )}

      <div className="results-views" role="group" aria-label="结果视图">
        <button type="button" aria-pressed={view === "findings"} className={view === "findings" ? "active" : undefined} onClick={() => setView("findings")}>
          全部发现
        </button>
        <button type="button" aria-pressed={view === "projects"} className={view === "projects" ? "active" : undefined} onClick={() => setView("projects")}>
          按项目 <span className="filter-count">{formatCount(projects.length)}</span>
        </button>
      </div>

      {view === "projects" ? (
        <ProjectsView
          groups={projects}
          outside={outsideProjects}
          ticked={ticked}
          selectionVersion={state.selectionVersion}
          onToggleProject={toggleProject}
        />
      ) : (
        <>
          {spaceFilter && (
            <div className="space-filter">
              <span>
                图中所选：{spaceFilter.label} · {formatCount(visible.length)} 项
              </span>
              <button type="button" className="text-action" onClick={() => setSpaceFilter(null)}>
                清除
              </button>
            </div>
          )}

          <div className="results-toolbar">
            <div className="filter-row" role="group" aria-label="按分类筛选">
              {filterTabs.map((tab) => {
                const count = counts.get(tab.id) ?? 0;
                const classes = [tab.id === categoryFilter ? "active" : "", count === 0 ? "empty" : ""].join(" ").trim();
                return (
                  <button
                    key={tab.id}
                    type="button"
                    className={classes || undefined}
                    aria-pressed={tab.id === categoryFilter}
                    onClick={() => ops.setCategoryFilter(tab.id)}
                  >
                    {tab.label}{" "}
                    <span className="filter-count">{formatCount(count)}</span>
                  </button>
                );
              })}
            </div>
            <div className="result-controls">
              {failures.size > 0 && (
                <label className="failures-only">
                  <input type="checkbox" checked={failuresOnly} onChange={(event) => ops.setFailuresOnly(event.target.checked)} />
                  只看失败项（{formatCount(failures.size)}）
                </label>
              )}
              <ChoiceControl label="排序" ariaLabel="扫描结果排序方式" value={sortOrder} options={sortOptions} onChange={ops.setSortOrder} />
              <button type="button" className="selection-actions" disabled={visible.length === 0} onClick={ops.selectRecommended}>
                推荐选择
              </button>
              <button type="button" className="selection-actions" disabled={visible.length === 0 || allVisibleTicked} onClick={ops.selectAllVisible}>
                全选当前
              </button>
              <button type="button" className="selection-actions" disabled={selection.visibleTicked === 0} onClick={ops.clearVisible}>
                取消当前
              </button>
            </div>
          </div>

          {visible.length === 0 ? (
            <div className="artifact-list">
              <div className="no-filter-results">
                <ShieldCheck size={24} aria-hidden="true" />
                <span>这个分类下没有发现可清理项</span>
              </div>
            </div>
          ) : (
            <ArtifactList artifacts={visible} ticked={ticked} failures={failures} onToggle={ops.toggleArtifact} />
          )}
        </>
      )}

      {report.warnings.length > 0 && (
        <details className="warnings">
          <summary>
            <TriangleAlert size={17} aria-hidden="true" />
            {formatCount(report.warnings.length)} 条扫描提示
          </summary>
          {report.warnings.map((warning, index) => (
            <p key={index}>{warning}</p>
          ))}
        </details>
      )}

      <div className="selection-bar">
        <div className="selection-summary">
          <strong>已选择 {formatCount(selection.count)} 项</strong>
          <span>
            {categoryFilter !== "all" && `当前分类 ${formatCount(selection.visibleTicked)} 项 · `}
            {formatBytes(selection.bytes)} · 清理项会先移入隔离区
          </span>
        </div>
        <div className="selection-buttons">
          <button type="button" className="secondary" disabled={state.aiBusy || nothingTicked} onClick={() => void ops.requestReview()}>
            {state.aiBusy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Bot size={18} aria-hidden="true" />}
            模型复核
          </button>
          <button
            type="button"
            className="primary"
            disabled={state.operationBusy || nothingTicked}
            onClick={() => void ops.moveToQuarantine(false)}
          >
            {state.operationBusy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Archive size={18} aria-hidden="true" />}
            移入隔离区
          </button>
        </div>
      </div>

      {state.aiAnswer !== "" && (
        <div className="ai-answer">
          <p>{state.aiAnswer}</p>
          <button type="button" className="text-action" onClick={ops.closeAnswer}>
            关闭
          </button>
        </div>
      )}

      {state.pendingMove && (
        <ConfirmDialog
          icon={TriangleAlert}
          title="还有其他分类中的已选项目"
          onBackdrop={() => ops.answerMove(null)}
          returnFocus={focusResults}
          actions={
            <>
              <button type="button" className="secondary" onClick={() => ops.answerMove(null)}>
                返回检查
              </button>
              {state.pendingMove.shown > 0 && (
                <button type="button" className="secondary" onClick={() => ops.answerMove("shown")}>
                  只移入当前分类 {formatCount(state.pendingMove.shown)} 项
                </button>
              )}
              <button type="button" className="primary" onClick={() => ops.answerMove("all")}>
                全部移入 {formatCount(state.pendingMove.total)} 项
              </button>
            </>
          }
        >
          已选择 {formatCount(state.pendingMove.total)} 项，其中 {formatCount(state.pendingMove.total - state.pendingMove.shown)} 项不在当前分类“
          {filterTabs.find((t) => t.id === categoryFilter)?.label ?? categoryFilter}”中，列表里看不到它们。要一并移入隔离区吗？
        </ConfirmDialog>
      )}

      {state.personalConfirmOpen && (
        <ConfirmDialog
          icon={TriangleAlert}
          title="所选项目包含个人文件"
          onBackdrop={ops.closePersonalConfirm}
          returnFocus={focusResults}
          actions={
            <>
              <button type="button" className="secondary" onClick={ops.closePersonalConfirm}>
                返回检查
              </button>
              <button type="button" className="primary" disabled={state.operationBusy} onClick={() => void ops.moveToQuarantine(true)}>
                <Archive size={18} aria-hidden="true" />
                仍要移入隔离区
              </button>
            </>
          }
        >
          其中 {formatCount(selection.highRisk)} 项是旧下载或长期未用大文件。它们不一定是垃圾，请确认文件内容；本次操作只会移入可恢复的隔离区。
        </ConfirmDialog>
      )}
    </section>
  );
}
