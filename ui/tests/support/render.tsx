import { act, render, screen } from "@testing-library/react";
import { vi } from "vitest";
import { App } from "../../src/App";
import type { ScanArtifact, ScanReport } from "../../src/types";

/** Renders the application and lets start-up loading settle. */
export async function renderApp() {
  const result = render(<App />);
  await settle();
  return result;
}

/** Lets pending promises (and the React updates they cause) run. */
export async function settle() {
  await act(async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  });
}

/** Advances fake timers inside act. */
export async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export function toastText(): string | null {
  return document.querySelector(".toast > span")?.textContent ?? null;
}

export function toastKind(): string | null {
  const toast = document.querySelector(".toast");
  if (!toast) return null;
  return toast.classList.contains("error") ? "error" : "ok";
}

export function finding(id: string, overrides: Partial<ScanArtifact> = {}): ScanArtifact {
  return {
    id,
    name: id,
    path: `\\\\?\\C:\\dev\\${id}`,
    category: "dependencies",
    source: "Node.js",
    description: "项目依赖目录",
    risk: "low",
    riskReason: "可重建",
    sizeBytes: 1024 ** 3,
    itemCount: 10,
    modifiedAt: null,
    ageDays: 5,
    selectedByDefault: true,
    ...overrides,
  };
}

export function reportOf(artifacts: ScanArtifact[], overrides: Partial<ScanReport> = {}): ScanReport {
  return {
    artifacts,
    totalSizeBytes: artifacts.reduce((sum, a) => sum + a.sizeBytes, 0),
    rootsScanned: 2,
    scannedEntries: 500,
    durationMs: 2340,
    warnings: [],
    ...overrides,
  };
}

export function row(name: string): HTMLElement {
  return screen.getByRole("checkbox", { name: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}`) });
}
