// The desktop shell's bridge. This is the only module that touches
// `window.__CORVELL__`; the page reaches it through the back end of
// backend/bridgeBackend.ts, chosen afresh at every call while `hasBridge` holds.
import type {
  AiArtifact,
  AiReviewResult,
  OperationReport,
  QuarantineEntry,
  SaveSettingsRequest,
  ScanCatalog,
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

/**
 * How long the page waits for each command, in seconds. Reads answer at once unless the key
 * store asks the user (get_settings may wait on an unlock prompt); the batches may move or delete
 * many items; the model service has its own time limit inside this one. The scan has none: it is
 * limited by the silence between its progress events (see operations).
 */
export const TIME_LIMITS_S: Readonly<Record<string, number>> = {
  get_scan_locations: 20,
  get_scan_catalog: 20,
  list_quarantine: 20,
  get_system_snapshot: 20,
  get_settings: 90,
  save_settings: 120,
  cancel_settings_save: 20,
  reset_settings: 30,
  review_with_ai: 150,
  test_ai_connection: 150,
  quarantine_items: 900,
  restore_items: 900,
  purge_items: 900,
};

/** The text of a command that did not answer in time. */
export function noAnswerText(seconds: number): string {
  return `未能在 ${seconds} 秒内得到回应`;
}

/** Stopped waiting for an answer the user no longer wanted. */
export const CANCELLED = "已取消";

/** The back end's answer to a settings save it cancelled before anything changed. */
export const SAVE_CANCELLED = "已取消保存，设置和 API Key 均未更改";

/**
 * Waits for `promise` at most `seconds`, and no longer than `signal` allows; either way the
 * rejection is a text the page shows as it is.
 */
export function limited<T>(promise: Promise<T>, seconds: number | undefined, signal?: AbortSignal): Promise<T> {
  if (seconds === undefined && !signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const timer = seconds === undefined ? undefined : setTimeout(() => reject(noAnswerText(seconds)), seconds * 1000);
    const stop = () => reject(CANCELLED);
    if (signal?.aborted) stop();
    signal?.addEventListener("abort", stop, { once: true });
    promise.then(resolve, reject).finally(() => {
      clearTimeout(timer);
      signal?.removeEventListener("abort", stop);
    });
  });
}

function call<T>(command: string, request?: object, signal?: AbortSignal): Promise<T> {
  const args = request === undefined ? {} : { request };
  return limited(bridge().invoke(command, args) as Promise<T>, TIME_LIMITS_S[command], signal);
}

export const commands = {
  getScanLocations: () => call<ScanLocation[]>("get_scan_locations"),
  getScanCatalog: () => call<ScanCatalog>("get_scan_catalog"),
  listQuarantine: () => call<QuarantineEntry[]>("list_quarantine"),
  getSystemSnapshot: () => call<SystemSnapshot>("get_system_snapshot"),
  getSettings: () => call<SettingsView>("get_settings"),
  saveSettings: (request: SaveSettingsRequest, signal?: AbortSignal) => call<SettingsView>("save_settings", request, signal),
  cancelSettingsSave: () => call<null>("cancel_settings_save"),
  scanArtifacts: (paths: string[]) => call<ScanReport>("scan_artifacts", { paths }),
  reviewWithAi: (artifacts: AiArtifact[]) => call<AiReviewResult>("review_with_ai", { artifacts }),
  testAiConnection: () => call<AiReviewResult>("test_ai_connection"),
  resetSettings: () => call<SettingsView & { keptFile: string }>("reset_settings"),
  quarantineItems: (paths: string[]) => call<OperationReport>("quarantine_items", { paths }),
  restoreItems: (ids: string[], asCopy = false) =>
    call<OperationReport>("restore_items", asCopy ? { ids, asCopy } : { ids }),
  purgeItems: (ids: string[]) => call<OperationReport>("purge_items", { ids }),
};

export function listenScanProgress(handler: (progress: ScanProgress) => void): Promise<() => void> {
  return bridge().listen("scan-progress", (payload) => handler(payload as ScanProgress));
}

export function pickDirectory(title: string): Promise<string | null> {
  return bridge().pickDirectory({ title });
}
