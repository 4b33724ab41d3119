// The back end reached through the desktop shell's bridge.
import { commands, listenScanProgress, pickDirectory } from "../bridge";
import type { Backend } from "./backend";

export const bridgeBackend: Backend = {
  preview: false,
  getScanCatalog: commands.getScanCatalog,
  listQuarantine: commands.listQuarantine,
  getSystemSnapshot: commands.getSystemSnapshot,
  getSettings: commands.getSettings,
  saveSettings: commands.saveSettings,
  cancelSettingsSave: commands.cancelSettingsSave,
  resetSettings: commands.resetSettings,
  scanArtifacts: commands.scanArtifacts,
  reviewWithAi: commands.reviewWithAi,
  testAiConnection: commands.testAiConnection,
  quarantineItems: commands.quarantineItems,
  restoreItems: commands.restoreItems,
  purgeItems: commands.purgeItems,
  listenScanProgress,
  pickDirectory,
};
