// Everything the pages can do, one module per view, all on one shell (toasts, loads, the back
// end in use). The back end is the desktop bridge when the page finds it and otherwise the
// preview's sample data, asked afresh at every call.
import type { Backend } from "../backend/backend";
import { bridgeBackend } from "../backend/bridgeBackend";
import { createPreviewBackend } from "../backend/previewBackend";
import { hasBridge } from "../bridge";
import type { Store } from "../state";
import { createQuarantineOperations } from "./quarantine";
import { createResultsOperations } from "./results";
import { createScanOperations } from "./scan";
import { createSettingsOperations } from "./settings";
import { createShell } from "./shell";

export { SETTINGS_NOT_READ, retentionProblem } from "./settings";
export { FINISH_PAUSE_MS, SCAN_SILENCE_S } from "./scan";
export { TOAST_MS } from "./shell";

export type Operations = ReturnType<typeof createOperations>;

export function createOperations(store: Store, backend?: Backend) {
  const preview = createPreviewBackend();
  const shell = createShell(store, backend ? () => backend : () => (hasBridge() ? bridgeBackend : preview));
  const settings = createSettingsOperations(shell);
  const { saveCustomPaths, ...settingsOperations } = settings;
  return {
    showToast: shell.showToast,
    dismissToast: shell.dismissToast,
    followToast: shell.followToast,
    setPage: shell.setPage,
    start: shell.start,
    retry: shell.retry,
    loadLocations: shell.loadLocations,
    refreshQuarantineAndDisk: shell.refreshQuarantineAndDisk,
    ...createScanOperations(shell, { saveCustomPaths }),
    ...createResultsOperations(shell),
    ...createQuarantineOperations(shell),
    ...settingsOperations,
  };
}
