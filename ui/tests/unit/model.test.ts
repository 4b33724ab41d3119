import { describe, expect, it } from "vitest";
import { apparentSizeTitle, diskFigures, reportTotalBytes, selectedArtifacts, sumSizes, withoutFindings } from "../../src/derived";
import { nextPreviewProgress } from "../../src/previewTicker";
import { sampleLocations, sampleReport } from "../../src/sampleData";
import { isGroupSelected, scopeGroups } from "../../src/scope";
import { idleProgress } from "../../src/state";
import type { ScanLocation, ScanReport } from "../../src/types";

describe("scope groups", () => {
  const loc = (id: string, kind: string, label = id): ScanLocation => ({
    id, kind, label, path: `C:\\${id}`, description: "", defaultSelected: true,
  });

  it("sorts the sample catalog into the six groups in order", () => {
    const groups = scopeGroups(sampleLocations);
    expect(groups.map((g) => [g.id, g.memberIds])).toEqual([
      ["daily", ["demo-temp-location"]],
      ["personal", ["demo-downloads"]],
      ["editor", ["demo-cursor", "demo-vscode"]],
      ["projects", ["demo-documents", "demo-desktop"]],
      ["packages", ["demo-npm", "demo-pnpm"]],
      ["custom", []],
    ]);
  });

  it("matches editor words anywhere in the label ignoring case and leaves unknown kinds out", () => {
    const groups = scopeGroups([
      loc("w", "tool-cache", "WindSurf data"),
      loc("t", "tool-cache", "Trae"),
      loc("g", "tool-cache", "Gradle caches"),
      loc("odd", "network"),
    ]);
    expect(groups.find((g) => g.id === "editor")!.memberIds).toEqual(["w", "t"]);
    expect(groups.find((g) => g.id === "packages")!.memberIds).toEqual(["g"]);
    expect(groups.flatMap((g) => g.memberIds)).not.toContain("odd");
  });

  it("counts a group as selected only when it has members and all are ticked", () => {
    const [daily, , editor, , , custom] = scopeGroups(sampleLocations);
    expect(isGroupSelected(daily!, new Set(["demo-temp-location"]))).toBe(true);
    expect(isGroupSelected(editor!, new Set(["demo-cursor"]))).toBe(false);
    expect(isGroupSelected(custom!, new Set())).toBe(false);
  });
});

describe("derived figures", () => {
  it.each([
    [null, 0, 0],
    [{ totalBytes: 0, availableBytes: 0 }, 0, 0],
    [{ totalBytes: 200, availableBytes: 101 }, 99, 50],
    [{ totalBytes: 200, availableBytes: 99 }, 101, 51],
    [{ totalBytes: 100, availableBytes: 150 }, 0, 0],
  ])("disk %o: used %d bytes, %d %%", (snap, used, percent) => {
    const snapshot = snap && { driveName: "C:\\", quarantineBytes: 0, ...snap };
    expect(diskFigures(snapshot)).toMatchObject({ usedBytes: used, usedPercent: percent });
  });

  it("keeps ticked findings in report order across categories", () => {
    const report = sampleReport(1);
    expect(selectedArtifacts(report, new Set(["demo-d", "demo-temp"])).map((a) => a.id)).toEqual(["demo-temp", "demo-d"]);
  });

  it("shrinks the report's total with the findings that leave it", () => {
    const report = sampleReport(3);
    const after = withoutFindings(report, (a) => a.id === "demo-a");
    expect(after.artifacts).toHaveLength(5);
    expect(after.totalSizeBytes).toBe(report.totalSizeBytes - 6.4 * 1024 ** 3);
    expect(after.rootsScanned).toBe(3);
  });

  it("counts what findings and records occupy on disk, or their size when that was not measured", () => {
    const report = sampleReport(1);
    const first = report.artifacts[0]!;
    const second = report.artifacts[1]!;
    const measured: ScanReport = {
      ...report,
      artifacts: [{ ...first, sizeBytes: 2880, allocatedBytes: 905216 }, { ...second, sizeBytes: 100, allocatedBytes: 8192 }],
      totalSizeBytes: 2980,
      totalAllocatedBytes: 913408,
    };
    expect(reportTotalBytes(measured)).toBe(913408);
    expect(sumSizes(measured.artifacts)).toBe(913408);
    const after = withoutFindings(measured, (a) => a.id === first.id);
    expect(after.totalSizeBytes).toBe(100);
    expect(after.totalAllocatedBytes).toBe(8192);
    expect(withoutFindings(report, (a) => a.id === first.id).totalAllocatedBytes).toBeUndefined();
    const oldRecord = { sizeBytes: 3 };
    expect(sumSizes([oldRecord, { sizeBytes: 2, allocatedBytes: 4096 }])).toBe(4099);
    expect(apparentSizeTitle({ sizeBytes: 2880, allocatedBytes: 905216 }, String)).toBe("文件大小 2880，占用磁盘 905216");
  });
});

describe("preview progress ticker", () => {
  const paths = ["p0", "p1", "p2", "p3"];

  it("walks the paths, then summarises, and never passes 94 %", () => {
    let progress = { ...idleProgress, totalRoots: 4, percent: 2 };
    const seen = [];
    for (let i = 0; i < 14; i += 1) {
      progress = nextPreviewProgress(progress, paths);
      seen.push([progress.stage, progress.currentRoot, progress.completedRoots, progress.percent]);
    }
    expect(seen[0]).toEqual(["正在扫描", "p0", 0, 10]);
    expect(seen[3]).toEqual(["正在扫描", "p1", 1, 34]);
    expect(seen[8]).toEqual(["正在扫描", "p2", 2, 74]);
    expect(seen[9]).toEqual(["正在汇总结果", "", 3, 82]);
    expect(seen.at(-1)).toEqual(["正在汇总结果", "", 3, 94]);
    expect(progress.scannedEntries).toBe(57493);
  });
});
