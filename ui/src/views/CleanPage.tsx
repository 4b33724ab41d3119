import { ChevronDown, FolderPlus, Info, RefreshCw, ScanSearch, TriangleAlert } from "lucide-react";
import { Suspense, useEffect, useMemo, useRef } from "react";
import { CheckMark } from "../components/CheckMark";
import { DiskMeter } from "../components/DiskMeter";
import { LoadNotice } from "../components/LoadNotice";
import { diskFigures } from "../derived";
import { formatBytes, formatCount, shortenPath } from "../format";
import { platformNames } from "../platform";
import { groupTick, scopeGroups } from "../scope";
import type { ScanProgress, ScanReport } from "../types";
import { PageHeader } from "./PageHeader";
import { ResultsSection } from "./deferred";
import type { ViewProps } from "./types";

/** The page "clean": scan scope, progress, results and the scan button. */
export function CleanPage({ state, ops }: ViewProps) {
  const { scanning, report } = state;
  const firstRun = isFirstRun(state);
  return (
    <div className="page clean-page">
      <PageHeader title="电脑清理" description="查找日常临时文件、应用缓存、旧下载、大文件和可重建开发产物。" />
      <DiskOverview state={state} ops={ops} />
      <ScopeSection state={state} ops={ops} />
      {scanning && <ProgressBlock progress={state.progress} />}
      {!scanning && state.scanFailure !== null && (
        <ScanFailurePanel error={state.scanFailure} report={report} onRetry={() => void ops.startScan()} />
      )}
      {/* During a scan the results stay laid out but invisible and inert, so a
          new report is sorted and drawn during the finishing pause and shows
          at once when the scan ends. */}
      <div className={scanning ? "results-slot pending" : "results-slot"}>
        <Suspense fallback={null}>{report && <ResultsSection state={state} ops={ops} report={report} pending={scanning} />}</Suspense>
      </div>
      <div className="scan-actions">
        <button type="button" className="primary scan-button" disabled={scanning || firstRun} onClick={() => void ops.startScan()}>
          {scanning ? <RefreshCw size={19} className="spin" aria-hidden="true" /> : <ScanSearch size={19} aria-hidden="true" />}
          {scanning ? "正在扫描" : report ? "重新扫描" : "开始扫描"}
        </button>
        <button type="button" className="text-action" onClick={() => void ops.addCustomDirectory()}>
          自定义扫描位置
        </button>
      </div>
      <div className="info-banner">
        <Info size={21} aria-hidden="true" />
        <span>个人大文件和旧下载只做空间提示且默认不选；所有项目都需确认后才会移入隔离区。</span>
      </div>
    </div>
  );
}

function DiskOverview({ state, ops }: ViewProps) {
  const disk = diskFigures(state.snapshot);
  const ready = state.loads.disk.status === "ready";
  const title = `${platformNames(state.snapshot).systemDriveLabel}存储空间`;
  return (
    <section className="disk-overview" aria-label={title}>
      <h2>{title}</h2>
      <DiskMeter className="disk-meter" percent={ready ? disk.usedPercent : 0} />
      {!ready && <LoadNotice load={state.loads.disk} what="磁盘空间" onRetry={() => ops.retry("disk")} />}
      <div className="disk-legend" hidden={!ready}>
        <span>
          <i className="used-dot" />
          已使用 <b>{formatBytes(disk.usedBytes)}（{disk.usedPercent}%）</b>
        </span>
        <span className="legend-free">
          <i className="free-dot" />
          可用 <b>{formatBytes(disk.availableBytes)}（{100 - disk.usedPercent}%）</b>
        </span>
        <span className="legend-total">
          总容量 <b>{formatBytes(disk.totalBytes)}</b>
        </span>
      </div>
      {ready && (state.snapshot?.quarantineVolumes?.length ?? 0) > 0 && (
        <ul className="disk-quarantine" aria-label="隔离区各磁盘占用">
          {state.snapshot!.quarantineVolumes!.map((v) => (
            <li key={v.volume}>
              隔离区 · {v.volume} <b>{formatBytes(v.bytes)}</b>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** The catalog was read and offers nothing: a home without any known place yet. */
function isFirstRun(state: ViewProps["state"]): boolean {
  return state.loads.locations.status === "ready" && state.locations.length === 0;
}

function ScopeSection({ state, ops }: ViewProps) {
  const { locations, selectedLocationIds: ticked, scanning } = state;
  const firstRun = isFirstRun(state);
  const groups = useMemo(() => scopeGroups(locations), [locations]);
  const tickedCount = locations.filter((l) => ticked.has(l.id)).length;
  const allTicked = locations.length > 0 && tickedCount === locations.length;
  return (
    <section className="scope-section">
      <div className="section-heading">
        <div>
          <h2>扫描范围</h2>
          <span className="scope-count">
            {firstRun ? "尚未找到可扫描的位置" : `${formatCount(tickedCount)} / ${formatCount(locations.length)} 个位置已选择`}
          </span>
        </div>
        <div className="heading-buttons">
          <button type="button" className="selection-actions" disabled={scanning || allTicked} onClick={ops.selectAllLocations}>
            全选
          </button>
          <button type="button" className="selection-actions" disabled={scanning || tickedCount === 0} onClick={ops.clearAllLocations}>
            取消全选
          </button>
        </div>
      </div>
      <LoadNotice load={state.loads.locations} what="扫描位置" onRetry={() => ops.retry("locations")} />
      {(state.loads.settings.status === "failed" || state.locationWarnings.length > 0) && state.loads.locations.status === "ready" && (
        <div className="settings-warning" role="note">
          <TriangleAlert size={15} aria-hidden="true" />
          设置未能读取，你添加的自定义扫描位置暂未列出；其余位置照常扫描。
          <button type="button" className="text-action" onClick={() => ops.setPage("settings")}>
            前往设置
          </button>
          {state.locationWarnings.map((warning) => (
            <p key={warning} className="settings-warning-detail">
              {warning}
            </p>
          ))}
        </div>
      )}
      {firstRun && (
        <div className="first-run" role="note">
          <p>这台电脑上没有找到常见的临时文件、缓存或项目目录。添加你存放项目或工作文件的目录后，即可开始扫描。</p>
          <button type="button" className="primary" onClick={() => void ops.addCustomDirectory()}>
            <FolderPlus size={18} aria-hidden="true" />
            添加目录
          </button>
        </div>
      )}
      <div className="scope-table" hidden={state.loads.locations.status !== "ready" || firstRun}>
        {groups.map((group) => {
          const Icon = group.icon;
          if (group.memberIds.length === 0) {
            // Nothing to tick: the row says what the group would hold; only the custom group
            // can be filled from here, with its own button.
            return (
              <div key={group.id} className="scope-row empty" role="group" aria-label={group.label}>
                <CheckMark checked={false} size={16} />
                <Icon className="scope-icon" size={26} aria-hidden="true" />
                <span className="scope-label">{group.label}</span>
                <span className="scope-description">{group.description}</span>
                {group.id === "custom" ? (
                  <button type="button" className="selection-actions scope-add" onClick={() => void ops.addCustomDirectory()}>
                    <FolderPlus size={15} aria-hidden="true" />
                    添加目录
                  </button>
                ) : (
                  <span className="scope-members">未找到此类位置</span>
                )}
              </div>
            );
          }
          const tick = groupTick(group, ticked);
          return (
            <button
              key={group.id}
              type="button"
              className={`scope-row ${tick === "on" ? "selected" : tick}`}
              aria-pressed={tick === "mixed" ? "mixed" : tick === "on"}
              onClick={() => ops.toggleGroup(group)}
            >
              <CheckMark checked={tick === "mixed" ? "mixed" : tick === "on"} size={16} />
              <Icon className="scope-icon" size={26} aria-hidden="true" />
              <span className="scope-label">{group.label}</span>
              <span className="scope-description">{group.description}</span>
              <span className="scope-members">
                {tick === "mixed"
                  ? `已选 ${formatCount(group.memberIds.filter((id) => ticked.has(id)).length)} / ${formatCount(group.memberIds.length)} 个位置`
                  : `${formatCount(group.memberIds.length)} 个位置`}
              </span>
            </button>
          );
        })}
      </div>
      <div className="details-toggle-row">
        <button
          type="button"
          className={state.detailsOpen ? "location-details-toggle open" : "location-details-toggle"}
          aria-expanded={state.detailsOpen}
          onClick={ops.toggleDetails}
        >
          查看具体位置 <ChevronDown size={17} aria-hidden="true" />
        </button>
      </div>
      {state.detailsOpen && (
        <div className="location-details">
          {locations.map((location) => {
            const on = ticked.has(location.id);
            return (
              <button
                key={location.id}
                type="button"
                className={on ? "selected" : undefined}
                aria-pressed={on}
                onClick={() => ops.toggleLocation(location.id)}
              >
                <CheckMark checked={on} size={14} />
                <span className="location-copy">
                  <span className="location-label">{location.label}</span>
                  <span className="location-path" title={location.path}>
                    {shortenPath(location.path)}
                  </span>
                </span>
              </button>
            );
          })}
          <button type="button" className="add-location" onClick={() => void ops.addCustomDirectory()}>
            <FolderPlus size={19} aria-hidden="true" />
            添加目录
          </button>
        </div>
      )}
    </section>
  );
}

/** A scan that did not finish: its reason and a retry, in place of the results, until the next scan. */
function ScanFailurePanel({ error, report, onRetry }: { error: string; report: ScanReport | null; onRetry(): void }) {
  const panel = useRef<HTMLElement>(null);
  useEffect(() => panel.current?.focus(), []);
  const unfinished = report?.failure ? (report.unfinishedRoots ?? []) : [];
  return (
    <section className="scan-failure" ref={panel} tabIndex={-1} role="alert" aria-labelledby="scan-failure-title">
      <TriangleAlert size={22} aria-hidden="true" />
      <div>
        <h2 id="scan-failure-title">扫描未完成</h2>
        <p>{error}</p>
        {report?.failure ? (
          <>
            <p className="scan-failure-note">下面只有已扫描完的位置的结果，并不完整。未扫描完：</p>
            <ul className="scan-failure-roots">
              {unfinished.map((root) => (
                <li key={root}>{root}</li>
              ))}
            </ul>
          </>
        ) : (
          report && <p className="scan-failure-note">下面仍是上一次完整扫描的结果。</p>
        )}
      </div>
      <button type="button" className="primary" onClick={onRetry}>
        <RefreshCw size={18} aria-hidden="true" />
        重试
      </button>
    </section>
  );
}

/** What assistive technology is told: the stage, and within the scan each quarter reached. */
export function progressMilestone(progress: ScanProgress): string {
  if (progress.stage !== "正在扫描") return `扫描进度：${progress.stage}`;
  const quarter = Math.floor(Math.max(0, Math.min(100, progress.percent)) / 25) * 25;
  return `扫描进度：${progress.stage} ${quarter}%`;
}

function ProgressBlock({ progress }: { progress: ScanProgress }) {
  const percent = Math.max(0, Math.min(100, progress.percent));
  return (
    <section className="scanning-state" aria-label="扫描进度">
      {/* Announced only when its text changes: at a new stage or quarter, not on every event. */}
      <p className="sr-only" aria-live="polite">
        {progressMilestone(progress)}
      </p>
      <div className="scan-progress-heading">
        <RefreshCw size={21} className="spin" aria-hidden="true" />
        <strong>{progress.stage}</strong>
        <span className="scan-percent">{progress.percent}%</span>
      </div>
      <div
        className="scan-progress-track"
        role="progressbar"
        aria-label="扫描进度"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={progress.percent}
      >
        <span style={{ transform: `scaleX(${percent / 100})` }} />
      </div>
      <div className="scan-progress-meta">
        <span className="scan-root" title={progress.currentRoot || undefined}>
          {progress.currentRoot ? shortenPath(progress.currentRoot) : "正在准备扫描位置"}
        </span>
        <span className="scan-counts">
          {formatCount(progress.completedRoots)} / {formatCount(progress.totalRoots)} 个位置 · 已检查 {formatCount(progress.scannedEntries)} 项
        </span>
      </div>
      <p className="scan-note">扫描过程中不会删除任何文件。</p>
    </section>
  );
}
