import { memo, type KeyboardEvent } from "react";
import { CheckMark } from "../components/CheckMark";
import { categoryIcon, riskBadges } from "../categories";
import { apparentSizeTitle, occupiedBytes } from "../derived";
import { formatBytes, formatCount, shortenPath } from "../format";
import type { TickSet } from "../selection";
import type { ScanArtifact } from "../types";
import { ROW_HEIGHT_PX, useRowWindow } from "./rowWindow";

interface ArtifactListProps {
  artifacts: ScanArtifact[];
  ticked: TickSet;
  onToggle(artifact: ScanArtifact): void;
}

/**
 * The findings list. Rows have one fixed height and only those near the
 * visible part of the list are in the document, so tens of thousands of
 * findings scroll and tick without delay; each row tells assistive
 * technology its position in the whole list.
 */
export function ArtifactList({ artifacts, ticked, onToggle }: ArtifactListProps) {
  const { scrollRef, first, last } = useRowWindow(artifacts.length);
  const rows = [];
  for (let index = first; index < last; index += 1) {
    const artifact = artifacts[index]!;
    rows.push(
      <div
        key={artifact.id}
        role="listitem"
        aria-setsize={artifacts.length}
        aria-posinset={index + 1}
        className="artifact-slot"
        style={{ transform: `translateY(${index * ROW_HEIGHT_PX}px)` }}
      >
        <ArtifactRow artifact={artifact} ticked={ticked.has(artifact.id)} onToggle={onToggle} />
      </div>,
    );
  }
  // Arrow keys move the focus to the neighbouring row; it is always in the
  // document (the window keeps a few rows beyond the visible ones), and
  // focusing it scrolls the list.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    const slot = (event.target as HTMLElement).closest("[aria-posinset]");
    if (!slot) return;
    const position = Number(slot.getAttribute("aria-posinset")) + (event.key === "ArrowDown" ? 1 : -1);
    const next = scrollRef.current?.querySelector<HTMLElement>(`[aria-posinset="${position}"] .artifact-row`);
    if (next) {
      event.preventDefault();
      next.focus();
    }
  };
  return (
    <div className="artifact-list" ref={scrollRef} tabIndex={-1} role="list" aria-label="扫描结果" onKeyDown={onKeyDown}>
      <div className="artifact-list-inner" style={{ height: artifacts.length * ROW_HEIGHT_PX }}>
        {rows}
      </div>
    </div>
  );
}

const ArtifactRow = memo(function ArtifactRow({
  artifact,
  ticked,
  onToggle,
}: {
  artifact: ScanArtifact;
  ticked: boolean;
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
      aria-label={`${artifact.name} · ${formatBytes(occupiedBytes(artifact))} · ${badge.text}`}
      tabIndex={0}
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
        <p className="artifact-description">{artifact.description}</p>
        <p className="artifact-path" title={artifact.path}>
          {shortenPath(artifact.path)}
        </p>
      </div>
      <div className="artifact-size">
        <strong title={apparentSizeTitle(artifact, formatBytes)}>{formatBytes(occupiedBytes(artifact))}</strong>
        <span>{formatCount(artifact.itemCount)} 项</span>
        <span>{artifact.ageDays == null ? "日期未知" : `${artifact.ageDays} 天前更新`}</span>
      </div>
    </div>
  );
});
