// Records exchanged with the back end through the command bridge.

export type LocationKind = "daily" | "personal" | "projects" | "tool-cache" | "custom" | (string & {});

export interface ScanLocation {
  id: string;
  label: string;
  path: string;
  kind: LocationKind;
  description: string;
  defaultSelected: boolean;
}

/** The catalog with what the user should know about it (get_scan_catalog). */
export interface ScanCatalog {
  locations: ScanLocation[];
  /** E.g. the custom paths left out because the settings file cannot be read, and why. */
  warnings: string[];
}

export type Risk = "low" | "medium" | "high";

export interface ScanArtifact {
  id: string;
  name: string;
  path: string;
  category: string;
  source: string;
  description: string;
  risk: Risk;
  riskReason: string;
  sizeBytes: number;
  itemCount: number;
  modifiedAt?: string | null;
  ageDays?: number | null;
  selectedByDefault: boolean;
  /** Bytes occupied on disk: what removing the finding frees. */
  allocatedBytes?: number;
  /** The project the finding belongs to; null (or absent) for findings of no project. */
  project?: ProjectInfo | null;
}

/** A finding's project: the nearest folder above it holding a project marker. */
export interface ProjectInfo {
  path: string;
  name: string;
  /** "node", "rust", "python", "dotnet", "go", "java", "cmake", "php", "ruby". */
  kind: string;
  /** The newest of the repository's last commit and the project's own files; null when unknown. */
  lastActivityAt: string | null;
  /** The command that brings the finding back; null when nothing reliable is known. */
  rebuild: string | null;
}

export interface ScanReport {
  artifacts: ScanArtifact[];
  totalSizeBytes: number;
  rootsScanned: number;
  scannedEntries: number;
  durationMs: number;
  warnings: string[];
  totalAllocatedBytes?: number;
  /** Why the scan stopped before its last root; null (or absent) when it finished. */
  failure?: string | null;
  /** The roots it did not finish, in order; the findings are those of the others. */
  unfinishedRoots?: string[];
}

export interface ScanProgress {
  stage: string;
  currentRoot: string;
  completedRoots: number;
  totalRoots: number;
  scannedEntries: number;
  percent: number;
  /** Bytes of the files counted so far (exact at a root's start and end). */
  scannedBytes?: number;
}

export interface QuarantineEntry {
  id: string;
  name: string;
  originalPath: string;
  category: string;
  sizeBytes: number;
  /** Space the item occupies on disk, where the back end reports it. */
  allocatedBytes?: number;
  itemCount: number;
  quarantinedAt: string;
  /** The project the item belonged to and the command that rebuilds it, where known. */
  project?: ProjectInfo | null;
  /** The volume that holds the item (mount point or drive root), where the back end reports it. */
  volume?: string;
}

export interface OperationOutcome {
  target: string;
  success: boolean;
  message: string;
}

export interface OperationReport {
  succeeded: number;
  failed: number;
  reclaimedBytes: number;
  items: OperationOutcome[];
  /** What the items occupied on disk, where the back end reports it. */
  reclaimedAllocatedBytes?: number;
}

export interface SettingsView {
  llmBaseUrl: string;
  llmModel: string;
  customPaths: string[];
  retentionDays: number;
  hasApiKey: boolean;
}

export interface SaveSettingsRequest {
  llmBaseUrl: string;
  llmModel: string;
  customPaths: string[];
  retentionDays: number;
  apiKey: string | null;
  clearApiKey: boolean;
}

export interface AiArtifact {
  name: string;
  category: string;
  source: string;
  sizeBytes: number;
  ageDays: number | null;
  risk: string;
}

export interface AiReviewResult {
  message: string;
  model: string;
}

/** The platform's names, sent with every system snapshot. */
export interface PlatformNames {
  /** "C盘" on Windows, "系统盘（/）" on Linux; the page adds "存储空间". */
  systemDriveLabel: string;
  /** "Windows 凭据管理器" or "系统密钥环". */
  keyStoreName: string;
  /** "\\" or "/". */
  pathSeparator: string;
}

export interface SystemSnapshot {
  driveName: string;
  totalBytes: number;
  availableBytes: number;
  quarantineBytes: number;
  /** Absent from older back ends; the page then guesses from the browser. */
  platform?: PlatformNames;
  /** What the quarantined items occupy on disk, where the back end reports it. */
  quarantineAllocatedBytes?: number;
  /** The quarantine's bytes and items per mounted volume that holds items. */
  quarantineVolumes?: QuarantineVolumeBytes[];
  /** Items on disks that are not connected now. */
  quarantineOfflineItems?: number;
}

export interface QuarantineVolumeBytes {
  volume: string;
  bytes: number;
  items: number;
}
