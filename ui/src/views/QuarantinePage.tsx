import { Info, ListRestart, RefreshCw, ShieldCheck, Trash2, Undo2 } from "lucide-react";
import { useMemo } from "react";
import { ChoiceControl } from "../components/ChoiceControl";
import { LoadNotice } from "../components/LoadNotice";
import { categoryLabel } from "../categories";
import { snapshotQuarantineBytes, sumSizes } from "../derived";
import { formatBytes, formatCount } from "../format";
import { batchEntries, categoryCounts, quarantineAgeOptions, quarantineSortOptions, shownEntries } from "../quarantineView";
import { EntryDialog } from "./EntryDialog";
import { PageHeader } from "./PageHeader";
import { QuarantineList } from "./QuarantineList";
import type { ViewProps } from "./types";

/** The page "quarantine": what was moved, with restore and permanent deletion, one by one or many at once. */
export function QuarantinePage({ state, ops }: ViewProps) {
  const { quarantineEntries: entries, operationBusy: busy, selectedEntryIds: selected } = state;
  const listReady = state.loads.quarantine.status === "ready";
  const counts = useMemo(() => categoryCounts(entries), [entries]);
  // Each entry names its volume once items lie on more than one.
  const manyVolumes = useMemo(() => new Set(entries.map((e) => e.volume ?? "")).size > 1, [entries]);
  const offline = state.snapshot?.quarantineOfflineItems ?? 0;
  const { entryFailures: failures, entryFailuresOnly: failuresOnly } = state;
  const shown = useMemo(() => {
    const listed = shownEntries(entries, state.quarantineCategory, state.quarantineAge, state.quarantineSort);
    return failuresOnly ? listed.filter((e) => failures.has(e.id)) : listed;
  }, [entries, state.quarantineCategory, state.quarantineAge, state.quarantineSort, failuresOnly, failures]);
  const selectedBytes = useMemo(
    () => (selected.size > 0 ? sumSizes(entries.filter((e) => selected.has(e.id))) : 0),
    [entries, selected],
  );
  const allShownSelected = shown.length > 0 && selected.size === shown.length;
  const categories = useMemo(() => [...counts.keys()].filter((c) => c !== "all").sort(), [counts]);

  return (
    <div className="page quarantine-page">
      <PageHeader
        title="隔离区"
        description="清理项会先保存在这里，你可以恢复或永久删除。"
        aside={
          <div className="page-header-actions">
            <button type="button" className="secondary" disabled={busy} onClick={() => void ops.refreshFromButton()}>
              <RefreshCw size={18} className={busy ? "spin" : undefined} aria-hidden="true" />
              刷新
            </button>
            <button type="button" className="secondary" disabled={busy || entries.length === 0} onClick={() => ops.askBatch("restore-all")}>
              <ListRestart size={18} aria-hidden="true" />
              全部恢复
            </button>
            <button type="button" className="danger-button" disabled={busy || entries.length === 0} onClick={() => ops.askBatch("purge-all")}>
              <Trash2 size={18} aria-hidden="true" />
              清空隔离区
            </button>
          </div>
        }
      />
      <div className="quarantine-summary">
        <div>
          <span>隔离项目</span>
          <strong>{listReady ? formatCount(entries.length) : "—"}</strong>
        </div>
        <div>
          <span>占用空间</span>
          <strong>{state.loads.disk.status === "ready" ? formatBytes(state.snapshot ? snapshotQuarantineBytes(state.snapshot) : 0) : "—"}</strong>
        </div>
        {offline > 0 && <span className="quarantine-offline">{formatCount(offline)} 项位于未连接的磁盘</span>}
        <p>
          <Info size={18} aria-hidden="true" />
          建议确认项目能正常重建后，再永久删除。
        </p>
      </div>

      {listReady && entries.length > 0 && (
        <div className="quarantine-toolbar">
          <label className="sort-control">
            <span>分类</span>
            <select
              value={state.quarantineCategory}
              onChange={(event) => ops.setQuarantineView({ quarantineCategory: event.target.value })}
            >
              <option value="all">全部分类（{counts.get("all")}）</option>
              {categories.map((c) => (
                <option key={c} value={c}>
                  {categoryLabel(c)}（{counts.get(c)}）
                </option>
              ))}
              {state.quarantineCategory !== "all" && !counts.has(state.quarantineCategory) && (
                <option value={state.quarantineCategory}>{categoryLabel(state.quarantineCategory)}（0）</option>
              )}
            </select>
          </label>
          <ChoiceControl
            label="隔离时间"
            value={state.quarantineAge}
            options={quarantineAgeOptions}
            onChange={(quarantineAge) => ops.setQuarantineView({ quarantineAge })}
          />
          <ChoiceControl
            label="排序"
            value={state.quarantineSort}
            options={quarantineSortOptions}
            onChange={(quarantineSort) => ops.setQuarantineView({ quarantineSort })}
          />
        </div>
      )}

      <div className="quarantine-list">
        {!listReady ? (
          <LoadNotice load={state.loads.quarantine} what="隔离区" onRetry={() => ops.retry("quarantine")} className="in-list" />
        ) : entries.length === 0 ? (
          <div className="empty-quarantine">
            <ShieldCheck size={36} aria-hidden="true" />
            <h2>隔离区是空的</h2>
            <p>清理项会先来到这里，确认无误后再永久删除。</p>
            <button type="button" className="secondary" onClick={() => ops.setPage("clean")}>
              去扫描
            </button>
          </div>
        ) : (
          <>
            <div className="quarantine-selection">
              <label className="select-all">
                <input
                  type="checkbox"
                  checked={allShownSelected}
                  disabled={shown.length === 0}
                  onChange={() => ops.toggleAllEntries(shown)}
                />
                全选当前 {formatCount(shown.length)} 项
              </label>
              {failures.size > 0 && (
                <label className="failures-only">
                  <input type="checkbox" checked={failuresOnly} onChange={(event) => ops.setEntryFailuresOnly(event.target.checked)} />
                  只看失败项（{formatCount(failures.size)}）
                </label>
              )}
              <span className="selection-count" aria-live="polite">
                已选择 {formatCount(selected.size)} 项{selected.size > 0 && ` · ${formatBytes(selectedBytes)}`}
              </span>
              <div className="selection-buttons">
                <button
                  type="button"
                  className="secondary"
                  disabled={busy || selected.size === 0}
                  onClick={() => ops.askBatch("restore-selected")}
                >
                  <Undo2 size={18} aria-hidden="true" />
                  恢复所选
                </button>
                <button
                  type="button"
                  className="danger-button"
                  disabled={busy || selected.size === 0}
                  onClick={() => ops.askBatch("purge-selected")}
                >
                  <Trash2 size={18} aria-hidden="true" />
                  永久删除所选
                </button>
              </div>
            </div>
            {shown.length === 0 ? (
              <div className="no-filter-results">
                <ShieldCheck size={24} aria-hidden="true" />
                <span>没有符合筛选条件的隔离项目</span>
              </div>
            ) : (
              <QuarantineList entries={shown} selected={selected} failures={failures} busy={busy} showVolume={manyVolumes} ops={ops} />
            )}
          </>
        )}
      </div>

      {state.pendingPurgeEntry && <EntryDialog ask="purge-one" entries={[state.pendingPurgeEntry]} busy={busy} ops={ops} />}
      {state.pendingBatch && (
        <EntryDialog ask={state.pendingBatch} entries={batchEntries(state, state.pendingBatch)} busy={busy} ops={ops} />
      )}
    </div>
  );
}
