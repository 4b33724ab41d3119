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

// The whole report in the name order, kept per report: collating every
// name and path is the costly part of sorting, and a report only changes by
// whole replacement. Equal names are common (every node_modules), so the
// distinct names are collated once and paths only within one name.
const nameOrders = new WeakMap<readonly ScanArtifact[], ScanArtifact[]>();

export function inNameOrder(artifacts: readonly ScanArtifact[]): ScanArtifact[] {
  let sorted = nameOrders.get(artifacts);
  if (!sorted) {
    const byName = new Map<string, ScanArtifact[]>();
    for (const a of artifacts) {
      const group = byName.get(a.name);
      if (group) group.push(a);
      else byName.set(a.name, [a]);
    }
    sorted = [];
    // Names that differ as text may still collate equal (a1 and a01); their
    // findings are ordered together by path.
    let bucket: ScanArtifact[] = [];
    let bucketName: string | null = null;
    const flush = () => {
      if (bucket.length > 1) bucket.sort((x, y) => collator.compare(x.path, y.path));
      for (const a of bucket) sorted!.push(a);
    };
    for (const name of [...byName.keys()].sort(collator.compare)) {
      if (bucketName === null || collator.compare(bucketName, name) !== 0) {
        flush();
        bucket = [];
        bucketName = name;
      }
      for (const a of byName.get(name)!) bucket.push(a);
    }
    flush();
    nameOrders.set(artifacts, sorted);
  }
  return sorted;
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
  if (sortOrder === "name") {
    const sorted = inNameOrder(artifacts);
    return categoryFilter === "all" ? sorted.slice() : sorted.filter((a) => a.category === categoryFilter);
  }
  const shown = categoryFilter === "all" ? artifacts : artifacts.filter((a) => a.category === categoryFilter);
  const n = shown.length;
  const first = new Float64Array(n);
  const second = new Float64Array(n);
  const order = new Uint32Array(n);
  for (let i = 0; i < n; i += 1) order[i] = i;
  fillKeys(sortOrder, shown, first, second);
  order.sort((i, j) => first[i]! - first[j]! || second[i]! - second[j]! || compareByName(shown[i]!, shown[j]!));
  return Array.from(order, (i) => shown[i]!);
}
