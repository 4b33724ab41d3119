// The page "settings": the form, its save (which the key store may hold up), the reset of an
// unreadable settings file and the custom scan folders.
import { SAVE_CANCELLED, errorText } from "../bridge";
import type { AppState } from "../state";
import type { SaveSettingsRequest, SettingsView } from "../types";
import { acceptSettings, type Shell } from "./shell";

/** Shown when a save would overwrite stored settings that could not be read at start-up. */
export const SETTINGS_NOT_READ = "尚未读取到已保存的设置，暂不能保存，以免覆盖原有设置";

/** The retention field's own check, in the words the page uses: null when the value is fine. */
export function retentionProblem(days: number): string | null {
  return Number.isInteger(days) && days >= 1 && days <= 365 ? null : "隔离区保留天数请填写 1 到 365 之间的整数";
}

/** What a save sends: the form's values, and the key only when one is typed or its deletion asked. */
function saveRequest(
  settings: SettingsView,
  change: { customPaths?: string[]; apiKey?: string | null; clearApiKey?: boolean } = {},
): SaveSettingsRequest {
  return {
    llmBaseUrl: settings.llmBaseUrl,
    llmModel: settings.llmModel,
    customPaths: change.customPaths ?? settings.customPaths,
    retentionDays: settings.retentionDays,
    apiKey: change.apiKey ?? null,
    clearApiKey: change.clearApiKey ?? false,
  };
}

/** The toast of a save, naming what the save changed: the retention, the model service or both. */
function saveToastText(s: AppState): string {
  const retention = s.settings.retentionDays !== s.storedSettings.retentionDays;
  const model =
    s.settings.llmBaseUrl !== s.storedSettings.llmBaseUrl ||
    s.settings.llmModel !== s.storedSettings.llmModel ||
    s.apiKeyDraft !== "" ||
    s.clearKeyRequested;
  if (retention && model) return "设置已保存";
  if (retention) return "隔离区保留天数已保存";
  return "模型服务设置已保存";
}

export type SettingsOperations = ReturnType<typeof createSettingsOperations>;

export function createSettingsOperations(shell: Shell) {
  const { get, set, backend, showToast, loadLocations } = shell;

  function editSettings(change: { llmBaseUrl?: string; llmModel?: string; retentionDays?: number }) {
    set((s) => ({ settings: { ...s.settings, ...change } }));
  }

  function setApiKeyDraft(apiKeyDraft: string) {
    set({ apiKeyDraft, clearKeyRequested: false });
  }

  function setClearKeyRequested(clearKeyRequested: boolean) {
    set({ clearKeyRequested });
  }

  /**
   * Saves a new list of custom scan folders at once, then reloads the catalog; `done` is the
   * toast. Nothing is saved while the stored settings are unread.
   */
  async function saveCustomPaths(customPaths: string[], done: string) {
    const s = get();
    if (!s.settingsLoaded) {
      showToast(SETTINGS_NOT_READ, "error");
      return;
    }
    try {
      set(acceptSettings(await backend().saveSettings(saveRequest(s.settings, { customPaths }))));
      await loadLocations();
      showToast(done);
    } catch (reason) {
      showToast(errorText(reason), "error");
      await readBackAfterFailedSave();
    }
  }

  /**
   * A save can fail after the settings file was written (the key store is asked last, and a
   * locked keyring may refuse). Reads back what is stored, keeping unsaved edits of the address
   * and model, so that a later save does not write an older folder list over the stored one.
   */
  async function readBackAfterFailedSave() {
    await Promise.allSettled([
      loadLocations(),
      backend()
        .getSettings()
        .then((stored) =>
          set((s) => ({
            settings: { ...stored, llmBaseUrl: s.settings.llmBaseUrl, llmModel: s.settings.llmModel },
            storedSettings: stored,
          })),
        ),
    ]);
  }

  /** Removes a custom scan folder from the settings at once, then reloads the catalog. */
  async function removeCustomPath(path: string) {
    await saveCustomPaths(
      get().settings.customPaths.filter((p) => p !== path),
      "已移除自定义扫描目录",
    );
  }

  /** Saves the form; a failure is thrown to the caller with everything typed kept. */
  async function persistSettings() {
    const s = get();
    if (!s.settingsLoaded) throw SETTINGS_NOT_READ;
    const invalid = retentionProblem(s.settings.retentionDays);
    if (invalid) throw invalid;
    const request = saveRequest(s.settings, { apiKey: s.apiKeyDraft !== "" ? s.apiKeyDraft : null, clearApiKey: s.clearKeyRequested });
    const saved = await backend().saveSettings(request);
    set({ ...acceptSettings(saved), apiKeyDraft: "", clearKeyRequested: false });
  }

  async function saveSettings() {
    const before = get();
    const invalid = retentionProblem(before.settings.retentionDays);
    if (invalid) {
      showToast(invalid, "error");
      return;
    }
    if (before.settingsSaving) return;
    set({ settingsSaving: true, settingsCancelling: false });
    try {
      await persistSettings();
      showToast(get().settingsCancelling ? `取消时保存已完成：${saveToastText(before)}` : saveToastText(before));
    } catch (reason) {
      // A cancelled save changed nothing: what was typed stays in the form, unsaved.
      if (reason === SAVE_CANCELLED) showToast(SAVE_CANCELLED);
      else showToast(errorText(reason), "error");
    } finally {
      set({ settingsSaving: false, settingsCancelling: false });
    }
  }

  /**
   * Asks the back end to cancel the save in progress: a save waiting for the key store's unlock
   * prompt dismisses it and answers SAVE_CANCELLED, having changed nothing. The page goes on
   * waiting for that answer, so it reports a cancel only when nothing was saved; a save that
   * went through before the cancel reached it is reported as saved.
   */
  function cancelSave() {
    const s = get();
    if (!s.settingsSaving || s.settingsCancelling) return;
    set({ settingsCancelling: true });
    backend()
      .cancelSettingsSave()
      .catch((reason) => showToast(errorText(reason), "error"));
  }

  /**
   * Puts the defaults in force when the settings file cannot be read: the back end renames the
   * file beside itself (never deleting it) and the page shows where it went.
   */
  async function resetSettings() {
    if (get().settingsSaving) return;
    set({ settingsSaving: true });
    try {
      const { keptFile, ...view } = await backend().resetSettings();
      set((s) => ({
        ...acceptSettings(view),
        settingsLoaded: true,
        settingsKeptFile: keptFile || null,
        loads: { ...s.loads, settings: { status: "ready" } },
      }));
      showToast(keptFile ? "已恢复默认设置，原设置文件已改名保留" : "已恢复默认设置");
      await loadLocations().catch(() => undefined);
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ settingsSaving: false });
    }
  }

  async function testConnection() {
    if (get().aiBusy) return;
    set({ aiBusy: true });
    try {
      await persistSettings();
      showToast((await backend().testAiConnection()).message);
    } catch (reason) {
      showToast(errorText(reason), "error");
    } finally {
      set({ aiBusy: false });
    }
  }

  return {
    saveCustomPaths,
    editSettings,
    setApiKeyDraft,
    setClearKeyRequested,
    removeCustomPath,
    saveSettings,
    cancelSave,
    resetSettings,
    testConnection,
  };
}
