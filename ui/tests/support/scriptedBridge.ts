// A stand-in for the desktop shell's bridge: each command is answered by a
// scripted handler, every call is recorded with its exact argument object,
// and events can be emitted to the page's listeners.
import type { CorvellBridge } from "../../src/bridge";
import { sampleLocations, sampleSnapshot } from "../../src/sampleData";
import type { SettingsView } from "../../src/types";

export type Handler = (request: unknown) => unknown;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export interface ScriptedBridge {
  calls: Call[];
  handlers: Record<string, Handler>;
  emit(event: string, payload: unknown): void;
  pickDirectory: (options: { title: string }) => Promise<string | null>;
  pickedTitles: string[];
  nextPick: string | null;
  listenFailure: string | null;
  /** Calls of one command, in order. */
  callsOf(command: string): Call[];
}

export const storedSettings: SettingsView = {
  llmBaseUrl: "https://models.example.test/v1",
  llmModel: "review-model",
  customPaths: ["D:\\work"],
  retentionDays: 14,
  hasApiKey: false,
};

/** Answers for a healthy back end with an empty quarantine. */
export function defaultHandlers(): Record<string, Handler> {
  return {
    get_scan_locations: () => sampleLocations,
    list_quarantine: () => [],
    get_system_snapshot: () => sampleSnapshot,
    get_settings: () => storedSettings,
    save_settings: (request) => {
      const r = request as SettingsView & { apiKey: string | null; clearApiKey: boolean };
      return {
        llmBaseUrl: r.llmBaseUrl,
        llmModel: r.llmModel,
        customPaths: r.customPaths,
        retentionDays: r.retentionDays,
        hasApiKey: !r.clearApiKey && r.apiKey !== null,
      };
    },
  };
}

/** A handler's thrown string becomes the command's rejection, as the shell does it. */
export function installBridge(overrides: Record<string, Handler> = {}): ScriptedBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const scripted: ScriptedBridge = {
    calls: [],
    handlers: { ...defaultHandlers(), ...overrides },
    pickedTitles: [],
    nextPick: null,
    listenFailure: null,
    emit(event, payload) {
      listeners.get(event)?.forEach((handler) => handler(payload));
    },
    pickDirectory: async ({ title }) => {
      scripted.pickedTitles.push(title);
      return scripted.nextPick;
    },
    callsOf: (command) => scripted.calls.filter((c) => c.command === command),
  };
  // The catalog with its warnings follows whatever the test scripted for the plain catalog.
  if (!overrides.get_scan_catalog) {
    scripted.handlers.get_scan_catalog = async (request) => ({
      locations: await scripted.handlers.get_scan_locations!(request),
      warnings: [],
    });
  }
  const bridge: CorvellBridge = {
    async invoke(command, args) {
      scripted.calls.push({ command, args: structuredClone(args) as Record<string, unknown> });
      const handler = scripted.handlers[command];
      if (!handler) throw `unknown command ${command}`;
      return handler((args as { request?: unknown }).request);
    },
    async listen(event, handler) {
      if (scripted.listenFailure) throw scripted.listenFailure;
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    pickDirectory: (options) => scripted.pickDirectory(options),
  };
  window.__CORVELL__ = bridge;
  return scripted;
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
