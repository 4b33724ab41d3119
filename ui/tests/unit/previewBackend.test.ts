import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPreviewBackend } from "../../src/backend/previewBackend";
import type { ScanProgress } from "../../src/types";

const NODE_MODULES = "C:\\Users\\lanzhou\\Documents\\demo-app\\node_modules";
const OLD_TMP = "C:\\Users\\lanzhou\\AppData\\Local\\Temp\\old-session.tmp";
const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

async function scan(backend: ReturnType<typeof createPreviewBackend>) {
  const report = backend.scanArtifacts(["C:\\one", "C:\\two"]);
  await vi.advanceTimersByTimeAsync(650);
  return report;
}

describe("the preview back end", () => {
  it("simulates a scan's progress and answers with the sample report", async () => {
    const backend = createPreviewBackend();
    const seen: ScanProgress[] = [];
    await backend.listenScanProgress((progress) => seen.push(progress));
    const report = await scan(backend);
    expect(seen.map((p) => p.percent)).toEqual([10, 18, 26, 34, 42, 50, 58]);
    expect(seen[0]).toMatchObject({ stage: "正在扫描", currentRoot: "C:\\one", totalRoots: 2 });
    expect(report.artifacts).toHaveLength(6);
    expect(report.rootsScanned).toBe(2);
  });

  it("keeps moves, restores and deletions, with the snapshot in step and distinct ids after a rescan", async () => {
    const backend = createPreviewBackend();
    await scan(backend);
    const moved = await backend.quarantineItems([NODE_MODULES, OLD_TMP, "C:\\elsewhere"]);
    expect(moved).toMatchObject({ succeeded: 2, failed: 1, reclaimedBytes: 6.4 * GIB + 620 * MIB });
    expect(moved.items.map((item) => item.success)).toEqual([true, true, false]);
    // Moved findings are gone from their place until the next scan.
    expect((await backend.quarantineItems([NODE_MODULES])).failed).toBe(1);
    await scan(backend);
    await backend.quarantineItems([NODE_MODULES]);
    expect((await backend.listQuarantine()).map((e) => e.id)).toEqual(["demo-q-demo-a-2", "demo-q-demo-a", "demo-q-demo-temp"]);
    expect((await backend.getSystemSnapshot()).quarantineBytes).toBe(2 * 6.4 * GIB + 620 * MIB);

    const restored = await backend.restoreItems(["demo-q-demo-a", "no-such-entry"]);
    expect(restored.items.map((item) => item.message)).toEqual(["已恢复到原位置", "隔离区中没有这个项目"]);
    const purged = await backend.purgeItems(["demo-q-demo-temp"]);
    expect(purged).toMatchObject({ succeeded: 1, failed: 0, reclaimedBytes: 620 * MIB });
    expect(purged.items[0]!.message).toBe("已永久删除");
    expect((await backend.listQuarantine()).map((e) => e.id)).toEqual(["demo-q-demo-a-2"]);
    expect((await backend.getSystemSnapshot()).quarantineBytes).toBe(6.4 * GIB);
  });

  it("saves settings as the back end does: a blank key saves nothing, a delete request wins", async () => {
    const backend = createPreviewBackend();
    const form = { llmBaseUrl: "http://127.0.0.1:8080/v1", llmModel: "local", customPaths: [], retentionDays: 7 };
    expect((await backend.saveSettings({ ...form, apiKey: "   ", clearApiKey: false })).hasApiKey).toBe(false);
    expect((await backend.saveSettings({ ...form, apiKey: "sk-demo", clearApiKey: false })).hasApiKey).toBe(true);
    expect((await backend.saveSettings({ ...form, apiKey: null, clearApiKey: false })).hasApiKey).toBe(true);
    expect((await backend.saveSettings({ ...form, apiKey: "sk-new", clearApiKey: true })).hasApiKey).toBe(false);
    expect(await backend.getSettings()).toEqual({ ...form, hasApiKey: false });
  });
});
