// Values computed from the state. All pure.
import type { OperationReport, ScanArtifact, ScanReport, SystemSnapshot } from "./types";

export interface DiskFigures {
  totalBytes: number;
  availableBytes: number;
  usedBytes: number;
  /** Whole percent, halves rounded up; 0 without a size. */
  usedPercent: number;
}

export function diskFigures(snapshot: SystemSnapshot | null): DiskFigures {
  const totalBytes = snapshot?.totalBytes ?? 0;
  const availableBytes = snapshot?.availableBytes ?? 0;
  const usedBytes = Math.max(0, totalBytes - availableBytes);
  const usedPercent = totalBytes > 0 ? Math.min(100, Math.floor((usedBytes / totalBytes) * 100 + 0.5)) : 0;
  return { totalBytes, availableBytes, usedBytes, usedPercent };
}

interface Sized {
  sizeBytes: number;
  allocatedBytes?: number;
}

/** What removing an item frees: its occupied bytes, or its apparent size when not measured. */
export function occupiedBytes(item: Sized): number {
  return item.allocatedBytes ?? item.sizeBytes;
}

/** The hover text of a size shown as occupied bytes. */
export function apparentSizeTitle(item: Sized, format: (bytes: number) => string): string {
  return `文件大小 ${format(item.sizeBytes)}，占用磁盘 ${format(occupiedBytes(item))}`;
}

/** Sum of occupied bytes: what the items free together. */
export function sumSizes(items: ReadonlyArray<Sized>): number {
  let total = 0;
  for (const item of items) total += occupiedBytes(item);
  return total;
}

/** The report's total of occupied bytes. */
export function reportTotalBytes(report: ScanReport): number {
  return report.totalAllocatedBytes ?? report.totalSizeBytes;
}

/** What the quarantine occupies on disk, as the snapshot reports it. */
export function snapshotQuarantineBytes(snapshot: SystemSnapshot): number {
  return snapshot.quarantineAllocatedBytes ?? snapshot.quarantineBytes;
}

/** What an operation freed or moved, in occupied bytes where the back end reports them. */
export function reportReclaimedBytes(report: OperationReport): number {
  return report.reclaimedAllocatedBytes ?? report.reclaimedBytes;
}

/** Ticked findings in report order, across all categories. */
export function selectedArtifacts(report: ScanReport | null, ticked: { has(id: string): boolean }): ScanArtifact[] {
  if (!report) return [];
  return report.artifacts.filter((a) => ticked.has(a.id));
}

export function inCategory(artifacts: readonly ScanArtifact[], categoryFilter: string): ScanArtifact[] {
  return categoryFilter === "all" ? artifacts.slice() : artifacts.filter((a) => a.category === categoryFilter);
}

/**
 * The report without the given findings. The heading's total shrinks with
 * the count, so it always describes what is still listed.
 */
export function withoutFindings(report: ScanReport, leaves: (artifact: ScanArtifact) => boolean): ScanReport {
  const kept: ScanArtifact[] = [];
  let removedBytes = 0;
  let removedAllocated = 0;
  for (const artifact of report.artifacts) {
    if (leaves(artifact)) {
      removedBytes += artifact.sizeBytes;
      removedAllocated += occupiedBytes(artifact);
    } else kept.push(artifact);
  }
  const totals: Partial<ScanReport> = { totalSizeBytes: Math.max(0, report.totalSizeBytes - removedBytes) };
  if (report.totalAllocatedBytes !== undefined) {
    totals.totalAllocatedBytes = Math.max(0, report.totalAllocatedBytes - removedAllocated);
  }
  return { ...report, artifacts: kept, ...totals };
}
