// The start-up requests, sent the moment the page's first script runs: the framework and the
// views are still loading while the back end answers, so the first frame can already show the
// catalog. The bridge back end takes each answer once, for the first load of its kind; every
// later load asks again.
import { commands, hasBridge } from "./bridge";
import type { QuarantineEntry, ScanCatalog, SettingsView, SystemSnapshot } from "./types";

interface StartupAnswers {
  catalog?: Promise<ScanCatalog>;
  quarantine?: Promise<QuarantineEntry[]>;
  disk?: Promise<SystemSnapshot>;
  settings?: Promise<SettingsView>;
}

const answers: StartupAnswers = {};

/** Sends the start-up requests when the desktop bridge is there, the catalog first. */
export function sendStartupRequests() {
  if (!hasBridge()) return;
  // A failure is reported by the load that takes the answer, not as an unhandled rejection here.
  const held = <T>(answer: Promise<T>) => {
    answer.catch(() => undefined);
    return answer;
  };
  // The marks are read by the desktop start-up benchmark (bench/desktop).
  performance.mark?.("corvell:requests-sent");
  answers.catalog = held(commands.getScanCatalog());
  answers.catalog.then(
    () => performance.mark?.("corvell:catalog-answered"),
    () => undefined,
  );
  answers.quarantine = held(commands.listQuarantine());
  answers.disk = held(commands.getSystemSnapshot());
  answers.settings = held(commands.getSettings());
}

/** The answer to a start-up request not yet taken, once; afterwards undefined. */
export function takeStartupAnswer<K extends keyof StartupAnswers>(key: K): StartupAnswers[K] {
  const answer = answers[key];
  delete answers[key];
  return answer;
}
