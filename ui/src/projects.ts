import { occupiedBytes } from "./derived";
import type { ScanArtifact } from "./types";

/** One project of a report: its findings and what they occupy. */
export interface ProjectGroup {
  /** The project folder, which names it uniquely. */
  path: string;
  name: string;
  kind: string;
  /** Whole days since the project last saw work; null when no time is known. */
  idleDays: number | null;
  bytes: number;
  findings: ScanArtifact[];
  /** The distinct commands that bring its findings back, in the findings' order. */
  rebuilds: string[];
}

export type IdleFilter = 0 | 30 | 90 | 180;

export const idleFilters: ReadonlyArray<{ days: IdleFilter; label: string }> = [
  { days: 0, label: "全部项目" },
  { days: 30, label: "闲置超过 30 天" },
  { days: 90, label: "闲置超过 90 天" },
  { days: 180, label: "闲置超过 180 天" },
];

const DAY_MS = 86_400_000;

/** Whole days from an RFC 3339 time to `now`; null when absent, unreadable or in the future. */
export function idleDaysSince(time: string | null | undefined, now: number): number | null {
  if (!time) return null;
  const at = Date.parse(time);
  if (Number.isNaN(at) || at > now) return null;
  return Math.floor((now - at) / DAY_MS);
}

/** How long idle and how large together: the projects view's default order, largest first. */
export function idleWeight(group: ProjectGroup): number {
  return (group.idleDays ?? 0) * group.bytes;
}

/**
 * The report's projects, sorted by idle time × size (then size, then name). Findings of no
 * project belong to none of them.
 */
export function groupProjects(artifacts: readonly ScanArtifact[], now: number = Date.now()): ProjectGroup[] {
  const byPath = new Map<string, ProjectGroup>();
  for (const artifact of artifacts) {
    const project = artifact.project;
    if (!project) continue;
    let group = byPath.get(project.path);
    if (!group) {
      group = {
        path: project.path,
        name: project.name,
        kind: project.kind,
        idleDays: idleDaysSince(project.lastActivityAt, now),
        bytes: 0,
        findings: [],
        rebuilds: [],
      };
      byPath.set(project.path, group);
    }
    group.bytes += occupiedBytes(artifact);
    group.findings.push(artifact);
    if (project.rebuild && !group.rebuilds.includes(project.rebuild)) group.rebuilds.push(project.rebuild);
  }
  const groups = [...byPath.values()];
  groups.sort(
    (a, b) =>
      idleWeight(b) - idleWeight(a) ||
      b.bytes - a.bytes ||
      (a.name < b.name ? -1 : a.name > b.name ? 1 : 0) ||
      (a.path < b.path ? -1 : a.path > b.path ? 1 : 0),
  );
  return groups;
}

const projectsByReport = new WeakMap<readonly ScanArtifact[], ProjectGroup[]>();

/**
 * A report's projects, grouped once per report: the projects view and the picture of the space
 * share them (the picture takes each project's findings from here rather than grouping them again).
 */
export function projectsOf(artifacts: readonly ScanArtifact[]): ProjectGroup[] {
  let groups = projectsByReport.get(artifacts);
  if (!groups) {
    groups = groupProjects(artifacts);
    projectsByReport.set(artifacts, groups);
  }
  return groups;
}

/** The projects idle for more than `days` days (all of them for 0). */
export function idleFor(groups: readonly ProjectGroup[], days: IdleFilter): readonly ProjectGroup[] {
  if (days === 0) return groups;
  return groups.filter((group) => group.idleDays !== null && group.idleDays > days);
}

/** How many of a project's findings are ticked: "none", "some" or "all". */
export function projectTicks(group: ProjectGroup, ticked: { has(id: string): boolean }): "none" | "some" | "all" {
  let count = 0;
  for (const finding of group.findings) if (ticked.has(finding.id)) count += 1;
  return count === 0 ? "none" : count === group.findings.length ? "all" : "some";
}
