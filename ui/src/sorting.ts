import { occupiedBytes } from "./derived";
import { inIdleSlices } from "./idle";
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

/**
 * The whole report in the name order. Collating every name and path is the
 * costly part of sorting, so the order is built once per report (a report
 * only changes by whole replacement) and can be built piecewise: equal
 * names are common (every node_modules), so the distinct names are collated
 * first and then each group of equal names is ordered by path as one step.
 */
export class NameOrder {
  private groups: ScanArtifact[][] | null = null;
  private next = 0;
  private sorted: ScanArtifact[] | null = null;

  constructor(private readonly artifacts: readonly ScanArtifact[]) {}

  get done(): boolean {
    return this.groups !== null && this.next >= this.groups.length;
  }

  /** Does one piece of the work; returns whether anything was left to do. */
  step(): boolean {
    if (this.groups === null) {
      this.groups = groupByCollatedName(this.artifacts);
      return true;
    }
    const group = this.groups[this.next];
    if (!group) return false;
    if (group.length > 1) group.sort((x, y) => collator.compare(x.path, y.path));
    this.next += 1;
    return true;
  }

  result(): ScanArtifact[] {
    while (this.step());
    this.sorted ??= this.groups!.flat();
    return this.sorted;
  }
}

/** Findings grouped by name, groups in name order; names that collate equal (a1, a01) share a group. */
function groupByCollatedName(artifacts: readonly ScanArtifact[]): ScanArtifact[][] {
  const byName = new Map<string, ScanArtifact[]>();
  for (const a of artifacts) {
    const group = byName.get(a.name);
    if (group) group.push(a);
    else byName.set(a.name, [a]);
  }
  const groups: ScanArtifact[][] = [];
  let previous: string | null = null;
  for (const name of [...byName.keys()].sort(collator.compare)) {
    const members = byName.get(name)!;
    if (previous !== null && collator.compare(previous, name) === 0) {
      const last = groups[groups.length - 1]!;
      for (const a of members) last.push(a);
    } else {
      groups.push(members);
    }
    previous = name;
  }
  return groups;
}

const nameOrders = new WeakMap<readonly ScanArtifact[], NameOrder>();

function nameOrderOf(artifacts: readonly ScanArtifact[]): NameOrder {
  let order = nameOrders.get(artifacts);
  if (!order) {
    order = new NameOrder(artifacts);
    nameOrders.set(artifacts, order);
  }
  return order;
}

export function inNameOrder(artifacts: readonly ScanArtifact[]): ScanArtifact[] {
  return nameOrderOf(artifacts).result();
}

/**
 * Builds the name order of a report in idle moments, so choosing that order later is quick.
 * Returns the cancel.
 */
export function prepareNameOrder(artifacts: readonly ScanArtifact[]): () => void {
  const order = nameOrderOf(artifacts);
  if (order.done) return () => {};
  return inIdleSlices(() => order.step());
}

const RISK_RANK: Record<string, number> = { low: 0, medium: 1, high: 2 };

/** Fills the two numeric keys compared before the name order; sizes are occupied sizes. */
function fillKeys(order: Exclude<SortOrder, "name">, shown: readonly ScanArtifact[], first: Float64Array, second: Float64Array): void {
  const n = shown.length;
  for (let i = 0; i < n; i += 1) {
    const a = shown[i]!;
    const size = occupiedBytes(a);
    switch (order) {
      case "recommended":
        first[i] = (a.selectedByDefault ? 0 : 4) + (RISK_RANK[a.risk] ?? 3);
        second[i] = -size;
        break;
      case "size-desc":
        first[i] = -size;
        break;
      case "size-asc":
        first[i] = size;
        break;
      case "oldest":
        first[i] = -(a.ageDays ?? -1);
        second[i] = -size;
        break;
      case "newest":
        first[i] = a.ageDays ?? Number.MAX_SAFE_INTEGER;
        second[i] = -size;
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
