import { memo, useLayoutEffect, useState, type FocusEvent, type KeyboardEvent } from "react";
import { CheckMark } from "../components/CheckMark";
import { categoryIcon, riskBadges } from "../categories";
import { apparentSizeTitle, occupiedBytes } from "../derived";
import { formatAge, formatBytes, formatCount, shortenPath } from "../format";
import type { TickSet } from "../selection";
import type { ScanArtifact } from "../types";
import { RowSlot } from "./RowSlot";
import { ROW_HEIGHT_PX, useRowWindow } from "./rowWindow";

interface ArtifactListProps {
  artifacts: ScanArtifact[];
  ticked: TickSet;
  /** Why findings could not be moved, by id; such a row shows its reason. */
  failures: ReadonlyMap<string, string>;
  onToggle(artifact: ScanArtifact): void;
}

/**
 * The findings list. Rows have one fixed height and only those near the
 * visible part of the page are in the document, so tens of thousands of
 * findings scroll and tick without delay; each row tells assistive
 * technology its position in the whole list. The list is one tab stop: the
 * active row alone takes Tab, the arrow keys, Home, End, Page Up and Page
 * Down move within it, and Space or Enter ticks.
 */
export function ArtifactList({ artifacts, ticked, failures, onToggle }: ArtifactListProps) {
  const { scrollRef, first, last } = useRowWindow(artifacts.length);
  const [activeId, setActiveId] = useState<string | null>(null);
  const [focusWanted, setFocusWanted] = useState(false);
  const found = activeId === null ? -1 : artifacts.findIndex((a) => a.id === activeId);
  const active = Math.max(0, found);

  // A row chosen from the keyboard may lie beyond the drawn window; it is drawn first, then focused.
  useLayoutEffect(() => {
    if (!focusWanted) return;
    setFocusWanted(false);
    scrollRef.current?.querySelector<HTMLElement>(`[aria-posinset="${active + 1}"] .artifact-row`)?.focus();
  }, [focusWanted, active, scrollRef]);

  const slot = (index: number) => {
    const artifact = artifacts[index]!;
    return (
      <RowSlot key={artifact.id} index={index} count={artifacts.length} rowHeight={ROW_HEIGHT_PX} className="artifact-slot">
        <ArtifactRow
          artifact={artifact}
          ticked={ticked.has(artifact.id)}
          failure={failures.get(artifact.id)}
          tabStop={index === active}
          onToggle={onToggle}
        />
      </RowSlot>
    );
  };
  const rows = [];
  // The active row is always in the document, so Tab reaches the list wherever it was scrolled.
  if (artifacts.length > 0 && (active < first || active >= last)) rows.push(slot(active));
  for (let index = first; index < last; index += 1) rows.push(slot(index));

  const pageRows = 8;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = (event.target as HTMLElement).closest("[aria-posinset]");
    if (!target) return;
    const at = Number(target.getAttribute("aria-posinset")) - 1;
    const moves: Record<string, number> = {
      ArrowDown: at + 1,
      ArrowUp: at - 1,
      Home: 0,
      End: artifacts.length - 1,
      PageDown: at + pageRows,
      PageUp: at - pageRows,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const next = Math.max(0, Math.min(artifacts.length - 1, moves[event.key]!));
    setActiveId(artifacts[next]!.id);
    setFocusWanted(true);
  };
  const onFocus = (event: FocusEvent<HTMLDivElement>) => {
    const target = (event.target as HTMLElement).closest("[aria-posinset]");
    if (!target) return;
    const artifact = artifacts[Number(target.getAttribute("aria-posinset")) - 1];
    if (artifact && artifact.id !== activeId) setActiveId(artifact.id);
  };
  return (
    <div
      className="artifact-list"
      ref={scrollRef}
      tabIndex={-1}
      role="list"
      aria-label="扫描结果"
      onKeyDown={onKeyDown}
      onFocus={onFocus}
    >
      <div className="artifact-list-inner" style={{ height: artifacts.length * ROW_HEIGHT_PX }}>
        {rows}
      </div>
    </div>
  );
}

const ArtifactRow = memo(function ArtifactRow({
  artifact,
  ticked,
  failure,
  tabStop,
  onToggle,
}: {
  artifact: ScanArtifact;
  ticked: boolean;
  failure: string | undefined;
  tabStop: boolean;
  onToggle(artifact: ScanArtifact): void;
}) {
  const Icon = categoryIcon(artifact.category);
  const badge = riskBadges[artifact.risk] ?? riskBadges.medium;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      onToggle(artifact);
    }
  };
  return (
    <div
      className={ticked ? "artifact-row selected" : "artifact-row"}
      role="checkbox"
      aria-checked={ticked}
      aria-label={`${artifact.name} · ${formatBytes(occupiedBytes(artifact))} · ${badge.text}${failure ? ` · 未能移入：${failure}` : ""}`}
      tabIndex={tabStop ? 0 : -1}
      onClick={() => onToggle(artifact)}
      onKeyDown={onKeyDown}
    >
      <CheckMark checked={ticked} size={14} className="item-check" />
      <span className="artifact-icon">
        <Icon size={21} aria-hidden="true" />
      </span>
      <div className="artifact-copy">
        <div className="artifact-title">
          <strong>{artifact.name}</strong>
          <span className={`risk ${artifact.risk}`} title={artifact.riskReason}>
            {badge.text}
          </span>
        </div>
        {failure ? (
          <p className="artifact-failure" title={failure}>未能移入：{failure}</p>
        ) : (
          <p className="artifact-description">{artifact.description}</p>
        )}
        <p className="artifact-path" title={artifact.path}>
          {shortenPath(artifact.path)}
        </p>
      </div>
      <div className="artifact-size">
        <strong title={apparentSizeTitle(artifact, formatBytes)}>{formatBytes(occupiedBytes(artifact))}</strong>
        <span>{formatCount(artifact.itemCount)} 项</span>
        <span>{formatAge(artifact.ageDays)}</span>
      </div>
    </div>
  );
});
