// The back end reached through the desktop shell's bridge. The first read of each start-up
// load takes the answer to the request the page sent as its first script ran (early.ts).
import { commands, listenScanProgress, pickDirectory } from "../bridge";
import { takeStartupAnswer } from "../early";
import type { Backend } from "./backend";

export const bridgeBackend: Backend = {
  preview: false,
  getScanCatalog: () => takeStartupAnswer("catalog") ?? commands.getScanCatalog(),
  listQuarantine: () => takeStartupAnswer("quarantine") ?? commands.listQuarantine(),
  getSystemSnapshot: () => takeStartupAnswer("disk") ?? commands.getSystemSnapshot(),
  getSettings: () => takeStartupAnswer("settings") ?? commands.getSettings(),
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
