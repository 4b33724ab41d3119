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

/** Names by zh-CN collation with digit runs compared by value; equal names by path. */
export function compareByName(a: ScanArtifact, b: ScanArtifact): number {
  return collator.compare(a.name, b.name) || collator.compare(a.path, b.path);
}

// Position of each finding in the name order, filled once per scan the first
// time the name order is needed as a whole. Findings only ever leave a
// report, so the positions of the rest stay valid.
const nameRanks = new WeakMap<ScanArtifact, number>();

function ensureNameRanks(artifacts: readonly ScanArtifact[]): void {
  if (artifacts.every((a) => nameRanks.has(a))) return;
  artifacts
    .slice()
    .sort(compareByName)
    .forEach((a, i) => nameRanks.set(a, i));
}

const RISK_RANK: Record<string, number> = { low: 0, medium: 1, high: 2 };

/** Fills the two numeric keys compared before the name order. */
function fillKeys(order: SortOrder, shown: readonly ScanArtifact[], first: Float64Array, second: Float64Array): void {
  const n = shown.length;
  for (let i = 0; i < n; i += 1) {
    const a = shown[i]!;
    switch (order) {
      case "recommended":
        first[i] = (a.selectedByDefault ? 0 : 4) + (RISK_RANK[a.risk] ?? 3);
        second[i] = -a.sizeBytes;
        break;
      case "size-desc":
        first[i] = -a.sizeBytes;
        break;
      case "size-asc":
        first[i] = a.sizeBytes;
        break;
      case "oldest":
        first[i] = -(a.ageDays ?? -1);
        second[i] = -a.sizeBytes;
        break;
      case "newest":
        first[i] = a.ageDays ?? Number.MAX_SAFE_INTEGER;
        second[i] = -a.sizeBytes;
        break;
      case "name":
        break;
    }
  }
}

/**
 * The findings of one category (or all), in the given order, as a new
 * array; the input keeps its order. Keys are computed once per finding and
 * compared as numbers, so tens of thousands of findings sort quickly.
 */
export function visibleArtifacts(
  artifacts: readonly ScanArtifact[],
  categoryFilter: string,
  sortOrder: SortOrder,
): ScanArtifact[] {
  const shown = categoryFilter === "all" ? artifacts : artifacts.filter((a) => a.category === categoryFilter);
  const n = shown.length;
  if (sortOrder === "name") ensureNameRanks(artifacts);
  const first = new Float64Array(n);
  const second = new Float64Array(n);
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i += 1) order[i] = i;
  fillKeys(sortOrder, shown, first, second);
  const byName = (i: number, j: number) => {
    const a = shown[i]!;
    const b = shown[j]!;
    const ra = nameRanks.get(a);
    const rb = nameRanks.get(b);
    return ra !== undefined && rb !== undefined ? ra - rb : compareByName(a, b);
  };
  order.sort((i, j) => first[i]! - first[j]! || second[i]! - second[j]! || byName(i, j));
  return Array.from(order, (i) => shown[i]!);
}
