// What the quarantine page lists: the entries under the category and age filters, in the chosen
// order. Pure; the page memoises the result on the entries and the three choices.
import { occupiedBytes } from "./derived";
import type { AppState, QuarantineAge, QuarantineBatch, QuarantineSort } from "./state";
import type { QuarantineEntry } from "./types";

export const quarantineSortOptions: ReadonlyArray<{ id: QuarantineSort; label: string }> = [
  { id: "newest", label: "最近隔离" },
  { id: "oldest", label: "最早隔离" },
  { id: "size-desc", label: "体积从大到小" },
  { id: "size-asc", label: "体积从小到大" },
  { id: "name", label: "名称" },
];

export const quarantineAgeOptions: ReadonlyArray<{ id: QuarantineAge; label: string }> = [
  { id: 0, label: "全部时间" },
  { id: 7, label: "隔离超过 7 天" },
  { id: 30, label: "隔离超过 30 天" },
  { id: 90, label: "隔离超过 90 天" },
];

const DAY_MS = 86_400_000;
const collator = new Intl.Collator("zh-CN", { numeric: true });

/** How many entries each category holds, "all" included. */
export function categoryCounts(entries: readonly QuarantineEntry[]): Map<string, number> {
  const counts = new Map<string, number>([["all", entries.length]]);
  for (const e of entries) counts.set(e.category, (counts.get(e.category) ?? 0) + 1);
  return counts;
}

export function shownEntries(
  entries: readonly QuarantineEntry[],
  category: string,
  age: QuarantineAge,
  sort: QuarantineSort,
  now: number = Date.now(),
): QuarantineEntry[] {
  let shown: QuarantineEntry[] = category === "all" ? entries.slice() : entries.filter((e) => e.category === category);
  if (age > 0) {
    const before = now - age * DAY_MS;
    // An unreadable time is never old enough.
    shown = shown.filter((e) => Date.parse(e.quarantinedAt) <= before);
  }
  // The back end lists newest first; the other orders keep that order among equals.
  switch (sort) {
    case "newest":
      return shown;
    case "oldest":
      return shown.reverse();
    case "size-desc":
      return shown.sort((a, b) => occupiedBytes(b) - occupiedBytes(a));
    case "size-asc":
      return shown.sort((a, b) => occupiedBytes(a) - occupiedBytes(b));
    case "name":
      return shown.sort((a, b) => collator.compare(a.name, b.name) || collator.compare(a.originalPath, b.originalPath));
  }
}

/** The ticked entries that are still listed and shown under the current filters. */
export function keptSelection(s: AppState): ReadonlySet<string> {
  if (s.selectedEntryIds.size === 0) return s.selectedEntryIds;
  const kept = new Set<string>();
  for (const e of shownEntries(s.quarantineEntries, s.quarantineCategory, s.quarantineAge, s.quarantineSort)) {
    if (s.selectedEntryIds.has(e.id)) kept.add(e.id);
  }
  return kept;
}

/** The entries a batch action addresses, in list order. */
export function batchEntries(s: AppState, batch: QuarantineBatch): QuarantineEntry[] {
  return batch === "restore-all" || batch === "purge-all"
    ? s.quarantineEntries
    : s.quarantineEntries.filter((e) => s.selectedEntryIds.has(e.id));
}
