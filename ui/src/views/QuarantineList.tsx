// The quarantine page's list: a window of fixed-height rows, each with its restore and delete
// actions and the reason of a failed one.
import { Archive, Trash2, Undo2 } from "lucide-react";
import { memo } from "react";
import { categoryLabel } from "../categories";
import { occupiedBytes } from "../derived";
import { formatBytes, formatCount, formatDateTime, shortenPath } from "../format";
import type { QuarantineEntry } from "../types";
import { ProjectNote } from "./ProjectNote";
import { RowSlot } from "./RowSlot";
import { useRowWindow } from "./rowWindow";
import type { ViewProps } from "./types";

/** The back end's answer when a restore finds its old place taken. */
const TAKEN = "原位置已存在同名项目，请先处理冲突";

/** Height of one quarantine row; the style sheet gives `.quarantine-row` the same. */
export const QUARANTINE_ROW_PX = 78;

/** The entries shown, windowed: only the rows near the visible part are in the document. */
export function QuarantineList({
  entries,
  selected,
  failures,
  busy,
  showVolume,
  ops,
}: {
  entries: QuarantineEntry[];
  selected: ReadonlySet<string>;
  failures: ReadonlyMap<string, string>;
  busy: boolean;
  /** Whether each row names the volume that holds its item (items lie on more than one). */
  showVolume: boolean;
  ops: ViewProps["ops"];
}) {
  const { scrollRef, first, last } = useRowWindow(entries.length, QUARANTINE_ROW_PX);
  const rows = [];
  for (let index = first; index < last; index += 1) {
    const entry = entries[index]!;
    rows.push(
      <RowSlot key={entry.id} index={index} count={entries.length} rowHeight={QUARANTINE_ROW_PX} className="quarantine-slot">
        <QuarantineRow
          entry={entry}
          checked={selected.has(entry.id)}
          failure={failures.get(entry.id)}
          busy={busy}
          showVolume={showVolume}
          ops={ops}
        />
      </RowSlot>,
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
  showVolume,
  ops,
}: {
  entry: QuarantineEntry;
  checked: boolean;
  failure: string | undefined;
  busy: boolean;
  showVolume: boolean;
  ops: ViewProps["ops"];
}) {
  const occupied = occupiedBytes(entry);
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
            {showVolume && entry.volume ? ` · 位于 ${entry.volume}` : ""}
            {entry.project && <ProjectNote project={entry.project} />}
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
