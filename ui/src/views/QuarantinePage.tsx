import { Archive, Info, RefreshCw, ShieldCheck, Trash2, Undo2 } from "lucide-react";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { categoryLabel } from "../categories";
import { quarantineTotalBytes } from "../derived";
import { formatBytes, formatCount, formatDateTime, shortenPath } from "../format";
import type { QuarantineEntry } from "../types";
import { PageHeader } from "./PageHeader";
import type { ViewProps } from "./types";

/** The page "quarantine": what was moved, with restore and permanent deletion. */
export function QuarantinePage({ state, ops }: ViewProps) {
  const { quarantineEntries: entries, operationBusy: busy } = state;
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
            <button type="button" className="danger-button" disabled={busy || entries.length === 0} onClick={ops.openPurgeAll}>
              <Trash2 size={18} aria-hidden="true" />
              清空隔离区
            </button>
          </div>
        }
      />
      <div className="quarantine-summary">
        <div>
          <span>隔离项目</span>
          <strong>{entries.length}</strong>
        </div>
        <div>
          <span>占用空间</span>
          <strong>{formatBytes(state.snapshot?.quarantineBytes ?? 0)}</strong>
        </div>
        <p>
          <Info size={18} aria-hidden="true" />
          建议确认项目能正常重建后，再永久删除。
        </p>
      </div>
      <div className="quarantine-list">
        {entries.length === 0 ? (
          <div className="empty-quarantine">
            <ShieldCheck size={36} aria-hidden="true" />
            <h2>隔离区是空的</h2>
            <p>清理项会先来到这里，确认无误后再永久删除。</p>
            <button type="button" className="secondary" onClick={() => ops.setPage("clean")}>
              去扫描
            </button>
          </div>
        ) : (
          entries.map((entry) => (
            <QuarantineRow
              key={entry.id}
              entry={entry}
              busy={busy}
              onRestore={() => void ops.restoreEntry(entry)}
              onPurge={() => ops.askPurgeEntry(entry)}
            />
          ))
        )}
      </div>

      {state.pendingPurgeEntry && (
        <ConfirmDialog
          icon={Trash2}
          title={`永久删除\u201c${state.pendingPurgeEntry.name}\u201d？`}
          onBackdrop={ops.cancelPurgeEntry}
          actions={
            <>
              <button type="button" className="secondary" onClick={ops.cancelPurgeEntry}>
                取消
              </button>
              <button type="button" className="danger-button" disabled={busy} onClick={() => void ops.purgeEntry()}>
                {busy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Trash2 size={18} aria-hidden="true" />}
                确认永久删除
              </button>
            </>
          }
        >
          将释放 {formatBytes(state.pendingPurgeEntry.sizeBytes)}。删除后无法从岚舟恢复；个人文件请先确认内容和备份。
        </ConfirmDialog>
      )}

      {state.purgeAllOpen && (
        <ConfirmDialog
          icon={Trash2}
          title="永久清空隔离区？"
          titleId="purge-all-title"
          alert
          onBackdrop={() => {
            if (!busy) ops.closePurgeAll();
          }}
          actions={
            <>
              <button type="button" className="secondary" disabled={busy} onClick={ops.closePurgeAll}>
                取消
              </button>
              <button
                type="button"
                className="danger-button"
                disabled={busy || entries.length === 0}
                onClick={() => void ops.purgeAll()}
              >
                {busy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Trash2 size={18} aria-hidden="true" />}
                {busy ? "正在删除" : "永久删除全部"}
              </button>
            </>
          }
        >
          将永久删除全部 {entries.length} 项，预计释放 {formatBytes(quarantineTotalBytes(entries))}。此操作无法撤销，个人文件也将无法恢复。
        </ConfirmDialog>
      )}
    </div>
  );
}

function QuarantineRow({
  entry,
  busy,
  onRestore,
  onPurge,
}: {
  entry: QuarantineEntry;
  busy: boolean;
  onRestore(): void;
  onPurge(): void;
}) {
  return (
    <article className="quarantine-row">
      <span className="quarantine-icon">
        <Archive size={21} aria-hidden="true" />
      </span>
      <div className="quarantine-copy">
        <div className="quarantine-title">
          <strong>{entry.name}</strong>
          <span className="category-badge">{categoryLabel(entry.category)}</span>
        </div>
        <p className="quarantine-path" title={entry.originalPath}>
          {shortenPath(entry.originalPath)}
        </p>
        <p className="quarantine-meta">
          {formatDateTime(entry.quarantinedAt)} · {formatCount(entry.itemCount)} 项
        </p>
      </div>
      <span className="quarantine-size">{formatBytes(entry.sizeBytes)}</span>
      <button type="button" className="icon-action restore" title="恢复" aria-label="恢复" disabled={busy} onClick={onRestore}>
        <Undo2 size={19} aria-hidden="true" />
      </button>
      <button type="button" className="icon-action purge" title="永久删除" aria-label="永久删除" disabled={busy} onClick={onPurge}>
        <Trash2 size={19} aria-hidden="true" />
      </button>
    </article>
  );
}
