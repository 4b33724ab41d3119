import { SAMPLE_SCANNED_ENTRIES } from "./sampleData";
import type { ScanProgress } from "./types";

/** One 90 ms step of the simulated scan progress shown in preview mode. */
export function nextPreviewProgress(current: ScanProgress, paths: readonly string[]): ScanProgress {
  const n = paths.length;
  const percent = Math.min(94, current.percent + 8);
  const completed = Math.min(n - 1, Math.floor((percent / 100) * n));
  const walking = percent < 80;
  return {
    stage: walking ? "正在扫描" : "正在汇总结果",
    currentRoot: walking ? (paths[Math.max(0, completed)] ?? "") : "",
    completedRoots: completed,
    totalRoots: n,
    scannedEntries: Math.round((SAMPLE_SCANNED_ENTRIES * percent) / 100),
    percent,
  };
}
