// The top of the page "clean": what to scan (the catalog's locations and the custom folders) and
// the scan itself, with its progress.
import { errorText, noAnswerText } from "../bridge";
import { occupiedBytes, withoutFindings } from "../derived";
import { formatCount } from "../format";
import { sampleCustomLocation } from "../sampleData";
import { isGroupSelected, type ScopeGroup } from "../scope";
import { TickSet } from "../selection";
import type { ScanProgress } from "../types";
import { SETTINGS_NOT_READ, type SettingsOperations } from "./settings";
import type { Shell } from "./shell";

export const FINISH_PAUSE_MS = 180;
/** A scan that sends no progress for this long is given up as not answering. */
export const SCAN_SILENCE_S = 120;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createScanOperations(shell: Shell, settings: Pick<SettingsOperations, "saveCustomPaths">) {
  const { store, get, set, backend, showToast, focusRequest } = shell;

  function setLocationTicks(update: (ticked: Set<string>) => void) {
    set((s) => {
      const ticked = new Set(s.selectedLocationIds);
      update(ticked);
      return { selectedLocationIds: ticked };
    });
  }

  function toggleGroup(group: ScopeGroup) {
    if (group.memberIds.length === 0) return;
    const allTicked = isGroupSelected(group, get().selectedLocationIds);
    setLocationTicks((ticked) => group.memberIds.forEach((id) => (allTicked ? ticked.delete(id) : ticked.add(id))));
  }

  function toggleLocation(id: string) {
    setLocationTicks((ticked) => (ticked.has(id) ? ticked.delete(id) : ticked.add(id)));
  }

  function selectAllLocations() {
    set((s) => ({ selectedLocationIds: new Set(s.locations.map((l) => l.id)) }));
  }

  function clearAllLocations() {
    set({ selectedLocationIds: new Set() });
  }

  function toggleDetails() {
    set((s) => ({ detailsOpen: !s.detailsOpen }));
  }

  /** Adds a folder chosen in the picker to the custom scan folders; the preview adds its sample folder. */
  async function addCustomDirectory() {
    if (backend().preview) {
      set((s) => ({
        locations: s.locations.some((l) => l.id === sampleCustomLocation.id) ? s.locations : [...s.locations, sampleCustomLocation],
        selectedLocationIds: new Set([...s.selectedLocationIds, sampleCustomLocation.id]),
      }));
      showToast("已添加示例自定义目录");
      return;
    }
    if (!get().settingsLoaded) {
      showToast(SETTINGS_NOT_READ, "error");
      return;
    }
    let chosen: string | null;
    try {
      chosen = await backend().pickDirectory("选择开发项目所在目录");
    } catch (reason) {
      showToast(errorText(reason), "error");
      return;
    }
    if (!chosen) return;
    const customPaths = get().settings.customPaths;
    const lowered = chosen.toLowerCase();
    if (customPaths.some((p) => p.toLowerCase() === lowered)) {
      showToast("这个目录已经添加过了", "error");
      return;
    }
    await settings.saveCustomPaths([...customPaths, chosen], "已添加自定义扫描目录");
  }

  async function startScan() {
    const s = get();
    if (s.scanning) return;
    const paths = s.locations.filter((l) => s.selectedLocationIds.has(l.id)).map((l) => l.path);
    if (paths.length === 0) {
      showToast("请至少选择一个扫描位置", "error");
      return;
    }
    set({
      scanning: true,
      scanFailure: null,
      aiAnswer: "",
      progress: { stage: "准备扫描", currentRoot: "", completedRoots: 0, totalRoots: paths.length, scannedEntries: 0, percent: 2 },
    });
    let done = false;
    try {
      const scanned = await untilSilent(backend().scanArtifacts(paths));
      // A finding that occupies nothing frees nothing: it is not listed.
      const report = scanned.artifacts.some((a) => occupiedBytes(a) === 0)
        ? withoutFindings(scanned, (a) => occupiedBytes(a) === 0)
        : scanned;
      // The pause starts now and runs while the report is taken in and laid out, so it shows
      // the final figures.
      const pause = delay(FINISH_PAUSE_MS);
      const finished: ScanProgress = {
        stage: "扫描完成",
        currentRoot: "",
        completedRoots: report.rootsScanned,
        totalRoots: report.rootsScanned,
        scannedEntries: report.scannedEntries,
        percent: 100,
      };
      // A scan that stopped lists the findings of the roots it finished (marked incomplete)
      // under the failure panel, which takes focus.
      set((st) => ({
        ...(report.failure ? { scanFailure: report.failure } : { progress: finished }),
        moveFailures: new Map(),
        failuresOnly: false,
        report,
        selectedArtifactIds: TickSet.of(report.artifacts.filter((a) => a.selectedByDefault)),
        selectionVersion: st.selectionVersion + 1,
        detailsOpen: false,
      }));
      if (report.failure) return;
      await pause;
      done = true;
      if (report.warnings.length > 0) {
        showToast(`扫描完成，找到 ${formatCount(report.artifacts.length)} 个可清理项；${formatCount(report.warnings.length)} 条扫描提示`, "error");
      } else {
        showToast(`扫描完成，找到 ${formatCount(report.artifacts.length)} 个可清理项`);
      }
    } catch (reason) {
      // The failure stays where the results go, with a retry, until the next scan.
      set({ scanFailure: errorText(reason) });
    } finally {
      // The new results come into view and take focus.
      set((st) => ({ scanning: false, ...(done ? { resultsFocus: focusRequest(st, true) } : {}) }));
    }
  }

  /** Waits for a scan while it sends progress; gives up after a silence of SCAN_SILENCE_S. */
  function untilSilent<T>(work: Promise<T>): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const arm = () => {
        clearTimeout(timer);
        timer = setTimeout(() => reject(noAnswerText(SCAN_SILENCE_S)), SCAN_SILENCE_S * 1000);
      };
      let last = get().progress;
      const unsubscribe = store.subscribe(() => {
        const progress = get().progress;
        if (progress !== last) {
          last = progress;
          arm();
        }
      });
      arm();
      work.then(resolve, reject).finally(() => {
        clearTimeout(timer);
        unsubscribe();
      });
    });
  }

  return { toggleGroup, toggleLocation, selectAllLocations, clearAllLocations, toggleDetails, addCustomDirectory, startScan };
}
