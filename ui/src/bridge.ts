// The desktop shell's bridge. This is the only module that touches
// `window.__CORVELL__`; everything else goes through `hasBridge` and the
// typed wrappers below, testing for the bridge afresh at every call.
import type {
  AiArtifact,
  AiReviewResult,
  OperationReport,
  QuarantineEntry,
  SaveSettingsRequest,
  ScanLocation,
  ScanProgress,
  ScanReport,
  SettingsView,
  SystemSnapshot,
} from "./types";

export interface CorvellBridge {
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  pickDirectory(options: { title: string }): Promise<string | null>;
}

declare global {
  interface Window {
    __CORVELL__?: CorvellBridge;
  }
}

export function hasBridge(): boolean {
  return typeof window !== "undefined" && window.__CORVELL__ != null;
}

function bridge(): CorvellBridge {
  const found = typeof window !== "undefined" ? window.__CORVELL__ : undefined;
  if (!found) throw new Error("desktop bridge unavailable");
  return found;
}

/** Turns whatever a rejected command carried into the text shown to the user. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && "message" in reason) {
    return String((reason as { message: unknown }).message);
  }
  return String(reason);
}

function call<T>(command: string, request?: object): Promise<T> {
  const args = request === undefined ? {} : { request };
  return bridge().invoke(command, args) as Promise<T>;
}

export const commands = {
  getScanLocations: () => call<ScanLocation[]>("get_scan_locations"),
  listQuarantine: () => call<QuarantineEntry[]>("list_quarantine"),
  getSystemSnapshot: () => call<SystemSnapshot>("get_system_snapshot"),
  getSettings: () => call<SettingsView>("get_settings"),
  saveSettings: (request: SaveSettingsRequest) => call<SettingsView>("save_settings", request),
  scanArtifacts: (paths: string[]) => call<ScanReport>("scan_artifacts", { paths }),
  reviewWithAi: (artifacts: AiArtifact[]) => call<AiReviewResult>("review_with_ai", { artifacts }),
  testAiConnection: () => call<AiReviewResult>("test_ai_connection"),
  quarantineItems: (paths: string[]) => call<OperationReport>("quarantine_items", { paths }),
  restoreItems: (ids: string[]) => call<OperationReport>("restore_items", { ids }),
  purgeItems: (ids: string[]) => call<OperationReport>("purge_items", { ids }),
};

export function listenScanProgress(handler: (progress: ScanProgress) => void): Promise<() => void> {
  return bridge().listen("scan-progress", (payload) => handler(payload as ScanProgress));
}

export function pickDirectory(title: string): Promise<string | null> {
  return bridge().pickDirectory({ title });
}
