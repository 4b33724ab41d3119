import { Archive, Info, ListRestart, RefreshCw, ShieldCheck, Trash2, Undo2 } from "lucide-react";
import { memo, useMemo } from "react";
import { ConfirmDialog } from "../components/ConfirmDialog";
import { LoadNotice } from "../components/LoadNotice";
import { categoryLabel } from "../categories";
import { quarantineTotalBytes, snapshotQuarantineBytes } from "../derived";
import { formatBytes, formatCount, formatDateTime, shortenPath } from "../format";
import {
  categoryCounts,
  entryBytes,
  quarantineAgeOptions,
  quarantineSortOptions,
  shownEntries,
} from "../quarantineView";
import type { QuarantineAge, QuarantineBatch, QuarantineSort } from "../state";
import type { QuarantineEntry } from "../types";
import { PageHeader } from "./PageHeader";
import { useRowWindow } from "./rowWindow";
import type { ViewProps } from "./types";

/** The back end's answer when a restore finds its old place taken. */
const TAKEN = "原位置已存在同名项目，请先处理冲突";

/** Height of one quarantine row; the style sheet gives `.quarantine-row` the same. */
export const QUARANTINE_ROW_PX = 78;

/** Where focus goes after a dialog whose opener has gone: the list, or the way back to scanning. */
const focusList = () =>
  document.querySelector<HTMLElement>(".quarantine-scroll") ??
  document.querySelector<HTMLElement>(".quarantine-toolbar select") ??
  document.querySelector<HTMLElement>(".empty-quarantine button");

/** The page "quarantine": what was moved, with restore and permanent deletion, one by one or many at once. */
export function QuarantinePage({ state, ops }: ViewProps) {
  const { quarantineEntries: entries, operationBusy: busy, selectedEntryIds: selected } = state;
  const listReady = state.loads.quarantine.status === "ready";
  const counts = useMemo(() => categoryCounts(entries), [entries]);
  const { entryFailures: failures, entryFailuresOnly: failuresOnly } = state;
  const shown = useMemo(() => {
    const listed = shownEntries(entries, state.quarantineCategory, state.quarantineAge, state.quarantineSort);
    return failuresOnly ? listed.filter((e) => failures.has(e.id)) : listed;
  }, [entries, state.quarantineCategory, state.quarantineAge, state.quarantineSort, failuresOnly, failures]);
  const selectedBytes = useMemo(() => {
    let total = 0;
    if (selected.size > 0) for (const e of entries) if (selected.has(e.id)) total += entryBytes(e);
    return total;
  }, [entries, selected]);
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
          <strong>{listReady ? formatCount(entries.length) : "—"}</strong>
        </div>
        <div>
          <span>占用空间</span>
          <strong>{state.loads.disk.status === "ready" ? formatBytes(state.snapshot ? snapshotQuarantineBytes(state.snapshot) : 0) : "—"}</strong>
        </div>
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
          <label className="sort-control">
            <span>隔离时间</span>
            <select
              value={state.quarantineAge}
              onChange={(event) => ops.setQuarantineView({ quarantineAge: Number(event.target.value) as QuarantineAge })}
            >
              {quarantineAgeOptions.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
          <label className="sort-control">
            <span>排序</span>
            <select
              value={state.quarantineSort}
              onChange={(event) => ops.setQuarantineView({ quarantineSort: event.target.value as QuarantineSort })}
            >
              {quarantineSortOptions.map((o) => (
                <option key={o.id} value={o.id}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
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
              <QuarantineList entries={shown} selected={selected} failures={failures} busy={busy} ops={ops} />
            )}
          </>
        )}
      </div>

      {state.pendingPurgeEntry && (
        <ConfirmDialog
          icon={Trash2}
          title={`永久删除\u201c${state.pendingPurgeEntry.name}\u201d？`}
          onBackdrop={ops.cancelPurgeEntry}
          returnFocus={focusList}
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
          将释放 {formatBytes(entryBytes(state.pendingPurgeEntry))}。删除后无法从岚舟恢复；个人文件请先确认内容和备份。
        </ConfirmDialog>
      )}

      {state.purgeAllOpen && (
        <ConfirmDialog
          icon={Trash2}
          title="永久清空隔离区？"
          titleId="purge-all-title"
          alert
          returnFocus={focusList}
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
          将永久删除全部 {formatCount(entries.length)} 项，预计释放 {formatBytes(quarantineTotalBytes(entries))}。此操作无法撤销，个人文件也将无法恢复。
        </ConfirmDialog>
      )}

      {state.pendingBatch && <BatchDialog batch={state.pendingBatch} state={state} ops={ops} />}
    </div>
  );
}

const batchTexts: Record<QuarantineBatch, { title(n: number): string; body(n: number, size: string): string; confirm: string; working: string }> = {
  "restore-selected": {
    title: (n) => `恢复所选的 ${formatCount(n)} 项？`,
    body: (n, size) => `将把所选的 ${formatCount(n)} 项（${size}）放回原来的位置。原位置已有同名项目的不会被覆盖，仍保留在隔离区。`,
    confirm: "恢复所选",
    working: "正在恢复",
  },
  "restore-all": {
    title: (n) => `恢复全部 ${formatCount(n)} 项？`,
    body: (n, size) => `将把隔离区中的全部 ${formatCount(n)} 项（${size}）放回原来的位置。原位置已有同名项目的不会被覆盖，仍保留在隔离区。`,
    confirm: "全部恢复",
    working: "正在恢复",
  },
  "purge-selected": {
    title: (n) => `永久删除所选的 ${formatCount(n)} 项？`,
    body: (n, size) => `将永久删除所选的 ${formatCount(n)} 项，预计释放 ${size}。此操作无法撤销，个人文件也将无法恢复。`,
    confirm: "永久删除所选",
    working: "正在删除",
  },
};

function BatchDialog({ batch, state, ops }: ViewProps & { batch: QuarantineBatch }) {
  const busy = state.operationBusy;
  const entries =
    batch === "restore-all" ? state.quarantineEntries : state.quarantineEntries.filter((e) => state.selectedEntryIds.has(e.id));
  let bytes = 0;
  for (const e of entries) bytes += entryBytes(e);
  const texts = batchTexts[batch];
  const purging = batch === "purge-selected";
  const Icon = purging ? Trash2 : Undo2;
  return (
    <ConfirmDialog
      icon={Icon}
      title={texts.title(entries.length)}
      alert={purging}
      returnFocus={focusList}
      onBackdrop={() => {
        if (!busy) ops.cancelBatch();
      }}
      actions={
        <>
          <button type="button" className="secondary" disabled={busy} onClick={ops.cancelBatch}>
            取消
          </button>
          <button
            type="button"
            className={purging ? "danger-button" : "primary"}
            disabled={busy || entries.length === 0}
            onClick={() => void ops.runBatch()}
          >
            {busy ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Icon size={18} aria-hidden="true" />}
            {busy ? texts.working : texts.confirm}
          </button>
        </>
      }
    >
      {texts.body(entries.length, formatBytes(bytes))}
    </ConfirmDialog>
  );
}

/** The entries shown, windowed: only the rows near the visible part are in the document. */
function QuarantineList({
  entries,
  selected,
  failures,
  busy,
  ops,
}: {
  entries: QuarantineEntry[];
  selected: ReadonlySet<string>;
  failures: ReadonlyMap<string, string>;
  busy: boolean;
  ops: ViewProps["ops"];
}) {
  const { scrollRef, first, last } = useRowWindow(entries.length, QUARANTINE_ROW_PX);
  const rows = [];
  for (let index = first; index < last; index += 1) {
    const entry = entries[index]!;
    rows.push(
      <div
        key={entry.id}
        role="listitem"
        aria-setsize={entries.length}
        aria-posinset={index + 1}
        className="quarantine-slot"
        style={{ transform: `translateY(${index * QUARANTINE_ROW_PX}px)` }}
      >
        <QuarantineRow entry={entry} checked={selected.has(entry.id)} failure={failures.get(entry.id)} busy={busy} ops={ops} />
      </div>,
    );
  }
  return (
    <div className="quarantine-scroll" ref={scrollRef} tabIndex={-1} role="list" aria-label="隔离项目">
      <div className="quarantine-list-inner" style={{ height: entries.length * QUARANTINE_ROW_PX }}>
        {rows}
      </div>
    </div>
  );
}

const QuarantineRow = memo(function QuarantineRow({
  entry,
  checked,
  failure,
  busy,
  ops,
}: {
  entry: QuarantineEntry;
  checked: boolean;
  failure: string | undefined;
  busy: boolean;
  ops: ViewProps["ops"];
}) {
  const occupied = entryBytes(entry);
  return (
    <article className={checked ? "quarantine-row selected" : "quarantine-row"} aria-label={entry.name}>
      <input type="checkbox" className="row-check" aria-label={`选择 ${entry.name}`} checked={checked} onChange={() => ops.toggleEntry(entry.id)} />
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
        {failure ? (
          <p className="quarantine-failure">
            <span title={failure}>{failure}</span>
            {failure === TAKEN && (
              <button type="button" className="text-action" disabled={busy} onClick={() => void ops.restoreAsCopy(entry)}>
                恢复为副本
              </button>
            )}
            <button type="button" className="text-action" onClick={() => ops.dismissFailure(entry.id)}>
              {failure === TAKEN ? "保留在隔离区" : "知道了"}
            </button>
          </p>
        ) : (
          <p className="quarantine-meta">
            {formatDateTime(entry.quarantinedAt)} · {formatCount(entry.itemCount)} 项
          </p>
        )}
      </div>
      <span
        className="quarantine-size"
        title={entry.allocatedBytes != null ? `占用 ${formatBytes(occupied)}，文件大小 ${formatBytes(entry.sizeBytes)}` : undefined}
      >
        {formatBytes(occupied)}
      </span>
      <button
        type="button"
        className="icon-action restore"
        title="恢复"
        aria-label={`恢复 ${entry.name}`}
        disabled={busy}
        onClick={() => void ops.restoreEntry(entry)}
      >
        <Undo2 size={19} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="icon-action purge"
        title="永久删除"
        aria-label={`永久删除 ${entry.name}`}
        disabled={busy}
        onClick={() => ops.askPurgeEntry(entry)}
      >
        <Trash2 size={19} aria-hidden="true" />
      </button>
    </article>
  );
});
