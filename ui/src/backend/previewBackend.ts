// The back end of the preview: answers every command from the sample data and keeps what the
// user does (moves, restores, deletions, saved settings) for as long as the page stays open.
// The scan is simulated with progress events and the sample report.
import { sumSizes } from "../derived";
import { nextPreviewProgress } from "../previewTicker";
import { SAMPLE_REVIEW_ANSWER, previewSnapshot, sampleLocations, sampleReport } from "../sampleData";
import { defaultSettings, idleProgress } from "../state";
import type { OperationOutcome, OperationReport, QuarantineEntry, ScanArtifact, ScanProgress, SettingsView } from "../types";
import type { Backend } from "./backend";

export const PREVIEW_TICK_MS = 90;
export const PREVIEW_SCAN_MS = 650;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function uniqueEntryId(base: string, taken: Set<string>): string {
  let id = base;
  for (let n = 2; taken.has(id); n += 1) id = `${base}-${n}`;
  taken.add(id);
  return id;
}

/** The answer of a move, restore or deletion: one outcome per item asked for, and what the handled ones hold. */
function operationReport(items: OperationOutcome[], handled: readonly QuarantineEntry[]): OperationReport {
  const succeeded = items.filter((item) => item.success).length;
  return {
    succeeded,
    failed: items.length - succeeded,
    reclaimedBytes: handled.reduce((sum, e) => sum + e.sizeBytes, 0),
    reclaimedAllocatedBytes: sumSizes(handled),
    items,
  };
}

export function createPreviewBackend(): Backend {
  let entries: QuarantineEntry[] = [];
  let settings: SettingsView = defaultSettings();
  /** The findings of the last sample scan that are still in place, by path. */
  let findings = new Map<string, ScanArtifact>();
  const listeners = new Set<(progress: ScanProgress) => void>();

  /** Takes the entries `ids` out of the quarantine; `done` is each one's outcome text. */
  function release(ids: string[], done: string): OperationReport {
    const asked = new Set(ids);
    const leaving = entries.filter((e) => asked.has(e.id));
    entries = entries.filter((e) => !asked.has(e.id));
    const listed = new Set(leaving.map((e) => e.id));
    const items = ids.map((id) => {
      const found = listed.has(id);
      return { target: id, success: found, message: found ? done : "隔离区中没有这个项目" };
    });
    return operationReport(items, leaving);
  }

  return {
    preview: true,
    getScanCatalog: async () => ({ locations: sampleLocations, warnings: [] }),
    listQuarantine: async () => entries.slice(),
    // The sample snapshot with the quarantine as it stands, so the figures agree with the list.
    getSystemSnapshot: async () => ({ ...previewSnapshot(), quarantineBytes: sumSizes(entries) }),
    getSettings: async () => ({ ...settings }),
    async saveSettings(request) {
      // A delete request wins over a typed key, as it does in the back end.
      const hasApiKey = request.clearApiKey ? false : settings.hasApiKey || (request.apiKey ?? "").trim() !== "";
      const { llmBaseUrl, llmModel, customPaths, retentionDays } = request;
      settings = { llmBaseUrl, llmModel, customPaths: customPaths.slice(), retentionDays, hasApiKey };
      return { ...settings };
    },
    cancelSettingsSave: async () => null,
    async resetSettings() {
      settings = defaultSettings();
      return { ...settings, keptFile: "" };
    },
    async scanArtifacts(paths) {
      // The page shows 2 % while a scan starts; the ticker goes on from there.
      let progress: ScanProgress = { ...idleProgress, percent: 2 };
      const ticker = setInterval(() => {
        progress = nextPreviewProgress(progress, paths);
        listeners.forEach((listener) => listener(progress));
      }, PREVIEW_TICK_MS);
      try {
        await delay(PREVIEW_SCAN_MS);
      } finally {
        clearInterval(ticker);
      }
      const report = sampleReport(paths.length);
      findings = new Map(report.artifacts.map((a) => [a.path, { ...a }]));
      return report;
    },
    reviewWithAi: async () => ({ message: SAMPLE_REVIEW_ANSWER, model: settings.llmModel }),
    testAiConnection: async () => ({ message: "连接测试成功", model: settings.llmModel }),
    async quarantineItems(paths) {
      const now = new Date().toISOString();
      const taken = new Set(entries.map((e) => e.id));
      const added: QuarantineEntry[] = [];
      const items = paths.map((path) => {
        const a = findings.get(path);
        if (!a) return { target: path, success: false, message: "找不到这个项目" };
        findings.delete(path);
        added.push({
          id: uniqueEntryId(`demo-q-${a.id}`, taken),
          name: a.name,
          originalPath: a.path,
          category: a.category,
          sizeBytes: a.sizeBytes,
          itemCount: a.itemCount,
          quarantinedAt: now,
          ...(a.allocatedBytes !== undefined && { allocatedBytes: a.allocatedBytes }),
          project: a.project ?? null,
        });
        return { target: path, success: true, message: "已隔离" };
      });
      entries = [...added, ...entries];
      return operationReport(items, added);
    },
    restoreItems: async (ids) => release(ids, "已恢复到原位置"),
    purgeItems: async (ids) => release(ids, "已永久删除"),
    async listenScanProgress(handler) {
      listeners.add(handler);
      return () => listeners.delete(handler);
    },
    // The preview has no folder picker; the page adds its sample folder instead.
    pickDirectory: async () => null,
  };
}
