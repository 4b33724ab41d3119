// The page's one seam to the back end: the commands it sends, the progress it follows and the
// folder picker. The desktop shell's bridge answers them for real; without the bridge the
// preview answers from the sample data, so the whole interface can be tried in a browser.
import type {
  AiArtifact,
  AiReviewResult,
  OperationReport,
  QuarantineEntry,
  SaveSettingsRequest,
  ScanCatalog,
  ScanProgress,
  ScanReport,
  SettingsView,
  SystemSnapshot,
} from "../types";

export interface Backend {
  /**
   * True for the sample data. The preview adds its sample folder without a picker and reports a
   * move without its size; everything else is answered as the back end answers it.
   */
  readonly preview: boolean;
  getScanCatalog(): Promise<ScanCatalog>;
  listQuarantine(): Promise<QuarantineEntry[]>;
  getSystemSnapshot(): Promise<SystemSnapshot>;
  getSettings(): Promise<SettingsView>;
  saveSettings(request: SaveSettingsRequest, signal?: AbortSignal): Promise<SettingsView>;
  cancelSettingsSave(): Promise<null>;
  resetSettings(): Promise<SettingsView & { keptFile: string }>;
  scanArtifacts(paths: string[]): Promise<ScanReport>;
  reviewWithAi(artifacts: AiArtifact[]): Promise<AiReviewResult>;
  testAiConnection(): Promise<AiReviewResult>;
  quarantineItems(paths: string[]): Promise<OperationReport>;
  restoreItems(ids: string[], asCopy?: boolean): Promise<OperationReport>;
  purgeItems(ids: string[]): Promise<OperationReport>;
  /** Follows the scan's progress; resolves to the unsubscribe. */
  listenScanProgress(handler: (progress: ScanProgress) => void): Promise<() => void>;
  pickDirectory(title: string): Promise<string | null>;
}
