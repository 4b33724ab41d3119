// Built-in answers used in preview mode, when the page runs without the
// desktop shell's bridge.
import type { ProjectInfo, ScanArtifact, ScanLocation, ScanReport, SystemSnapshot } from "./types";
import { browserPlatformNames, windowsNames } from "./platform";

const PROFILE = "C:\\Users\\lanzhou";
const MIB = 1024 ** 2;
const GIB = 1024 ** 3;

function location(id: string, label: string, kind: string, description: string, path: string): ScanLocation {
  return { id, label, kind, description, path, defaultSelected: true };
}

export const sampleLocations: ScanLocation[] = [
  location("demo-temp-location", "用户临时文件", "daily", "超过 7 天未更新的临时文件和目录", `${PROFILE}\\AppData\\Local\\Temp`),
  location("demo-downloads", "下载目录", "personal", "查找旧安装包、压缩包和大文件", `${PROFILE}\\Downloads`),
  location("demo-documents", "文档中的项目", "projects", "查找项目中的可重建产物", `${PROFILE}\\Documents`),
  location("demo-desktop", "桌面中的项目", "projects", "查找项目中的可重建产物", `${PROFILE}\\Desktop`),
  location("demo-cursor", "Cursor Cache", "tool-cache", "编辑器可再生缓存", `${PROFILE}\\AppData\\Roaming\\Cursor\\Cache`),
  location("demo-vscode", "Code CachedData", "tool-cache", "编辑器可再生缓存", `${PROFILE}\\AppData\\Roaming\\Code\\CachedData`),
  location("demo-npm", "npm 缓存", "tool-cache", "包管理器缓存", `${PROFILE}\\AppData\\Local\\npm-cache`),
  location("demo-pnpm", "pnpm 存储", "tool-cache", "包管理器缓存", `${PROFILE}\\AppData\\Local\\pnpm\\store`),
];

export const sampleCustomLocation: ScanLocation = {
  id: "demo-custom",
  label: "自定义目录",
  path: "C:\\Workspace",
  kind: "custom",
  description: "你手动添加的扫描位置",
  defaultSelected: true,
};

type SampleRow = [
  id: string, name: string, category: string, source: string, risk: ScanArtifact["risk"], riskReason: string,
  sizeBytes: number, itemCount: number, ageDays: number, selectedByDefault: boolean, description: string, path: string,
];

const sampleRows: SampleRow[] = [
  ["demo-temp", "old-session.tmp", "temporary", "系统临时文件", "low", "超过 7 天未更新", 620 * MIB, 1, 18, true,
    "应用留在用户临时目录中的过期文件", `${PROFILE}\\AppData\\Local\\Temp\\old-session.tmp`],
  ["demo-large", "meeting-recording.mp4", "large-file", "个人文件", "high", "大文件不等于垃圾，请人工确认", 8.2 * GIB, 1, 210, false,
    "长期未更新且占用空间较大的文件", `${PROFILE}\\Videos\\meeting-recording.mp4`],
  ["demo-a", "node_modules", "dependencies", "Node.js", "low", "可重建", 6.4 * GIB, 42318, 12, true,
    "项目依赖目录，可通过包管理器重新安装", `${PROFILE}\\Documents\\demo-app\\node_modules`],
  ["demo-b", "target", "build", "Rust", "low", "可重建", 3.1 * GIB, 9812, 4, true,
    "Cargo 编译缓存与构建输出", `${PROFILE}\\Documents\\rust-tool\\target`],
  ["demo-c", "Cursor Cache", "tool-cache", "Cursor", "low", "可重建", 1.2 * GIB, 2840, 1, true,
    "编辑器界面和版本缓存", `${PROFILE}\\AppData\\Roaming\\Cursor\\Cache`],
  ["demo-d", ".venv", "environment", "Python", "medium", "需确认依赖可恢复", 842 * MIB, 6193, 23, false,
    "Python 虚拟环境，清理后需要重新安装依赖", `${PROFILE}\\Documents\\python-lab\\.venv`],
];

/** The projects of the sample findings: the folders holding them, with their markers' names. */
const sampleProjects: Record<string, ProjectInfo> = {
  "demo-a": { path: `${PROFILE}\\Documents\\demo-app`, name: "demo-app", kind: "node", lastActivityAt: "2026-08-03T09:12:00+00:00", rebuild: "npm ci" },
  "demo-b": { path: `${PROFILE}\\Documents\\rust-tool`, name: "rust-tool", kind: "rust", lastActivityAt: "2026-12-01T17:40:00+00:00", rebuild: "cargo build" },
  "demo-d": { path: `${PROFILE}\\Documents\\python-lab`, name: "python-lab", kind: "python", lastActivityAt: "2026-03-20T11:05:00+00:00", rebuild: "uv sync" },
};

export const sampleArtifacts: ScanArtifact[] = sampleRows.map(
  ([id, name, category, source, risk, riskReason, sizeBytes, itemCount, ageDays, selectedByDefault, description, path]) => ({
    id, name, path, category, source, description, risk, riskReason, sizeBytes, itemCount, ageDays, selectedByDefault,
    modifiedAt: null,
    project: sampleProjects[id] ?? null,
  }),
);

export const sampleSnapshot: SystemSnapshot = {
  driveName: "C:\\",
  totalBytes: 256 * GIB,
  availableBytes: 104.7 * GIB,
  quarantineBytes: 0,
  platform: windowsNames,
};

/** The sample snapshot as the browser's platform would give it. */
export function previewSnapshot(): SystemSnapshot {
  const names = browserPlatformNames();
  return names === windowsNames ? sampleSnapshot : { ...sampleSnapshot, driveName: "/", platform: names };
}

export const SAMPLE_SCANNED_ENTRIES = 61163;

export function sampleReport(rootsScanned: number): ScanReport {
  return {
    artifacts: sampleArtifacts.map((artifact) => ({ ...artifact })),
    totalSizeBytes: sampleArtifacts.reduce((sum, artifact) => sum + artifact.sizeBytes, 0),
    rootsScanned,
    scannedEntries: SAMPLE_SCANNED_ENTRIES,
    durationMs: 1280,
    warnings: [],
  };
}

export const SAMPLE_REVIEW_ANSWER = "已选项目均为可重建产物。建议先隔离，并在确认项目能正常构建后再永久删除。";
