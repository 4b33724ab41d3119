import { FolderGit2, ShieldCheck } from "lucide-react";
import { memo, useMemo, useState, type KeyboardEvent } from "react";
import { CheckMark } from "../components/CheckMark";
import { formatBytes, formatCount, shortenPath } from "../format";
import { idleFilters, idleFor, projectTicks, type IdleFilter, type ProjectGroup } from "../projects";
import type { TickSet } from "../selection";
import { RowSlot } from "./RowSlot";
import { useRowWindow } from "./rowWindow";

/** Height of one project row; the style sheet gives `.project-row` the same. */
export const PROJECT_ROW_PX = 72;

interface ProjectsViewProps {
  /** The report's projects, in the default order (idle time × size). */
  groups: readonly ProjectGroup[];
  /** Findings of the report that belong to no project; they stay in the findings list. */
  outside: number;
  ticked: TickSet;
  /** Changes whenever a tick does, so the rows redraw. */
  selectionVersion: number;
  /** Ticks every finding of the project, or unticks them all when every one is ticked. */
  onToggleProject(group: ProjectGroup): void;
}

function idleText(days: number | null): string {
  return days === null ? "活动时间未知" : days === 0 ? "今天有活动" : `闲置 ${formatCount(days)} 天`;
}

/**
 * The projects of a scan, one row per project, idlest and largest first, with an idle filter.
 * Rows have one fixed height and only those near the visible part of the page are drawn, like
 * the findings list; the list is one tab stop and the arrow keys move within it.
 */
export function ProjectsView({ groups, outside, ticked, selectionVersion, onToggleProject }: ProjectsViewProps) {
  const [idle, setIdle] = useState<IdleFilter>(0);
  const shown = useMemo(() => idleFor(groups, idle), [groups, idle]);
  const { scrollRef, first, last } = useRowWindow(shown.length, PROJECT_ROW_PX);
  const [active, setActive] = useState(0);
  const current = Math.min(active, Math.max(0, shown.length - 1));

  const focusRow = (index: number) => {
    setActive(index);
    // Drawn on the next frame when it lay outside the window.
    requestAnimationFrame(() =>
      scrollRef.current?.querySelector<HTMLElement>(`[aria-posinset="${index + 1}"] .project-row`)?.focus(),
    );
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const moves: Record<string, number> = {
      ArrowDown: current + 1,
      ArrowUp: current - 1,
      Home: 0,
      End: shown.length - 1,
      PageDown: current + 8,
      PageUp: current - 8,
    };
    if (!(event.key in moves) || shown.length === 0) return;
    event.preventDefault();
    focusRow(Math.max(0, Math.min(shown.length - 1, moves[event.key]!)));
  };

  const slot = (index: number) => {
    const group = shown[index]!;
    return (
      <RowSlot key={group.path} index={index} count={shown.length} rowHeight={PROJECT_ROW_PX} className="project-slot">
        <ProjectRow
          group={group}
          ticks={projectTicks(group, ticked)}
          tabStop={index === current}
          version={selectionVersion}
          onToggle={onToggleProject}
          onFocus={() => setActive(index)}
        />
      </RowSlot>
    );
  };
  const rows = [];
  if (shown.length > 0 && (current < first || current >= last)) rows.push(slot(current));
  for (let index = first; index < last; index += 1) rows.push(slot(index));

  return (
    <div className="projects-view">
      <div className="projects-toolbar">
        <div className="idle-filter" role="group" aria-label="按闲置时间筛选项目">
          {idleFilters.map((filter) => (
            <button
              key={filter.days}
              type="button"
              className={filter.days === idle ? "active" : undefined}
              aria-pressed={filter.days === idle}
              onClick={() => setIdle(filter.days)}
            >
              {filter.label}
            </button>
          ))}
        </div>
        <span className="projects-count">
          {formatCount(shown.length)} 个项目 · 按闲置时间 × 占用空间排序
          {outside > 0 && ` · 另有 ${formatCount(outside)} 项不属于任何项目，见“全部发现”`}
        </span>
      </div>
      {shown.length === 0 ? (
        <div className="project-list">
          <div className="no-filter-results">
            <ShieldCheck size={24} aria-hidden="true" />
            <span>{groups.length === 0 ? "扫描结果中没有项目" : "没有符合这个闲置时间的项目"}</span>
          </div>
        </div>
      ) : (
        <div className="project-list" ref={scrollRef} role="list" aria-label="项目" onKeyDown={onKeyDown}>
          <div className="project-list-inner" style={{ height: shown.length * PROJECT_ROW_PX }}>
            {rows}
          </div>
        </div>
      )}
    </div>
  );
}

const ProjectRow = memo(function ProjectRow({
  group,
  ticks,
  tabStop,
  onToggle,
  onFocus,
}: {
  group: ProjectGroup;
  ticks: "none" | "some" | "all";
  tabStop: boolean;
  version: number;
  onToggle(group: ProjectGroup): void;
  onFocus(): void;
}) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === " " || event.key === "Enter") {
      event.preventDefault();
      onToggle(group);
    }
  };
  const checked = ticks === "all" ? true : ticks === "some" ? "mixed" : false;
  const rebuild = group.rebuilds.length > 0 ? group.rebuilds.join(" · ") : null;
  return (
    <div
      className={ticks === "none" ? "project-row" : "project-row selected"}
      role="checkbox"
      aria-checked={checked}
      aria-label={`${group.name} · ${idleText(group.idleDays)} · ${formatBytes(group.bytes)} · ${formatCount(group.findings.length)} 项`}
      tabIndex={tabStop ? 0 : -1}
      onClick={() => onToggle(group)}
      onKeyDown={onKeyDown}
      onFocus={onFocus}
    >
      <CheckMark checked={checked} size={14} className="item-check" />
      <span className="artifact-icon">
        <FolderGit2 size={21} aria-hidden="true" />
      </span>
      <div className="project-copy">
        <div className="project-title">
          <strong>{group.name}</strong>
          <span className="project-kind">{group.kind}</span>
          <span className="project-idle">{idleText(group.idleDays)}</span>
        </div>
        <p className="project-path" title={group.path}>
          {shortenPath(group.path)}
        </p>
        <p className="project-rebuild">
          {rebuild ? (
            <>
              重建：<code>{rebuild}</code>
            </>
          ) : (
            "没有可靠的重建命令"
          )}
        </p>
      </div>
      <div className="artifact-size">
        <strong>{formatBytes(group.bytes)}</strong>
        <span>{formatCount(group.findings.length)} 项</span>
      </div>
    </div>
  );
});
