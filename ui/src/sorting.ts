import type { ScanArtifact } from "./types";

export type SortOrder = "recommended" | "size-desc" | "size-asc" | "oldest" | "newest" | "name";

export const sortOptions: ReadonlyArray<{ id: SortOrder; label: string }> = [
  { id: "recommended", label: "推荐优先" },
  { id: "size-desc", label: "体积从大到小" },
  { id: "size-asc", label: "体积从小到大" },
  { id: "oldest", label: "最久未更新" },
  { id: "newest", label: "最近更新" },
  { id: "name", label: "名称" },
];

const collator = new Intl.Collator("zh-CN", { numeric: true });

const RISK_RANK: Record<string, number> = { low: 0, medium: 1, high: 2 };

/** Names by zh-CN collation with digit runs compared by value; equal names by path. */
export function compareByName(a: ScanArtifact, b: ScanArtifact): number {
  return collator.compare(a.name, b.name) || collator.compare(a.path, b.path);
}

function age(a: ScanArtifact, missing: number): number {
  return a.ageDays ?? missing;
}

const comparators: Record<SortOrder, (a: ScanArtifact, b: ScanArtifact) => number> = {
  recommended: (a, b) =>
    Number(b.selectedByDefault) - Number(a.selectedByDefault) ||
    (RISK_RANK[a.risk] ?? 3) - (RISK_RANK[b.risk] ?? 3) ||
    b.sizeBytes - a.sizeBytes ||
    compareByName(a, b),
  "size-desc": (a, b) => b.sizeBytes - a.sizeBytes || compareByName(a, b),
  "size-asc": (a, b) => a.sizeBytes - b.sizeBytes || compareByName(a, b),
  oldest: (a, b) => age(b, -1) - age(a, -1) || b.sizeBytes - a.sizeBytes || compareByName(a, b),
  newest: (a, b) =>
    age(a, Number.MAX_SAFE_INTEGER) - age(b, Number.MAX_SAFE_INTEGER) || b.sizeBytes - a.sizeBytes || compareByName(a, b),
  name: compareByName,
};

/** The findings of one category (or all), sorted on a copy; the input keeps its order. */
export function visibleArtifacts(
  artifacts: readonly ScanArtifact[],
  categoryFilter: string,
  sortOrder: SortOrder,
): ScanArtifact[] {
  const shown = categoryFilter === "all" ? artifacts.slice() : artifacts.filter((a) => a.category === categoryFilter);
  return shown.sort(comparators[sortOrder]);
}
