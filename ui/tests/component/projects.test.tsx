import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ProjectInfo, QuarantineEntry, ScanArtifact } from "../../src/types";
import { advance, finding, renderApp, reportOf, settle } from "../support/render";
import { installBridge } from "../support/scriptedBridge";

const daysAgo = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();
const project = (name: string, idle: number, rebuild: string | null): ProjectInfo => ({
  path: `\\\\?\\C:\\dev\\${name}`,
  name,
  kind: "node",
  lastActivityAt: daysAgo(idle),
  rebuild,
});
const shop = project("shop", 200, "npm ci");
const blog = project("blog", 40, null);
const live = project("live", 1, "pnpm install --frozen-lockfile");

async function scanned(artifacts: ScanArtifact[]) {
  vi.useFakeTimers();
  installBridge({ scan_artifacts: () => reportOf(artifacts) });
  await renderApp();
  fireEvent.click(screen.getByRole("button", { name: "开始扫描" }));
  await advance(200);
}

const projectRow = (name: string) => screen.getByRole("checkbox", { name: new RegExp(`^${name} · `) });
const names = () => [...document.querySelectorAll(".project-title strong")].map((e) => e.textContent);

describe("projects view", () => {
  it("lists projects idlest and largest first, filters by idle time and ticks a project's findings", async () => {
    await scanned([
      finding("shop-deps", { project: shop, path: `${shop.path}\\node_modules`, sizeBytes: 1024 ** 3, selectedByDefault: false }),
      finding("shop-dist", { project: shop, path: `${shop.path}\\dist`, category: "output", sizeBytes: 1024 ** 3, selectedByDefault: false }),
      finding("blog-deps", { project: blog, path: `${blog.path}\\node_modules`, sizeBytes: 10 * 1024 ** 3, selectedByDefault: false }),
      finding("live-deps", { project: live, path: `${live.path}\\node_modules`, sizeBytes: 90 * 1024 ** 3 }),
      finding("cache", { path: "\\\\?\\C:\\Users\\dev\\AppData\\Local\\npm-cache", category: "tool-cache", selectedByDefault: false }),
    ]);
    fireEvent.click(screen.getByRole("button", { name: "按项目 3" }));
    // shop: 200 days × 2 GiB; blog: 40 days × 10 GiB; live: 1 day × 90 GiB.
    expect(names()).toEqual(["blog", "shop", "live"]);
    expect(projectRow("shop").textContent).toContain("闲置 200 天");
    expect(projectRow("shop").textContent).toContain("npm ci");
    expect(projectRow("blog").textContent).toContain("没有可靠的重建命令");
    expect(screen.getByText(/另有 1 项不属于任何项目/)).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "闲置超过 90 天" }));
    expect(names()).toEqual(["shop"]);
    expect(screen.getByText("已选择 1 项")).toBeTruthy();
    fireEvent.keyDown(projectRow("shop"), { key: " " });
    expect(projectRow("shop").getAttribute("aria-checked")).toBe("true");
    expect(screen.getByText("已选择 3 项")).toBeTruthy();
    fireEvent.click(projectRow("shop"));
    expect(projectRow("shop").getAttribute("aria-checked")).toBe("false");
    expect(screen.getByText("已选择 1 项")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "闲置超过 180 天" }));
    fireEvent.click(screen.getByRole("button", { name: "全部发现" }));
    // Every finding, of a project or not, stays in the list.
    expect(document.querySelectorAll(".artifact-row")).toHaveLength(5);
  });
});

describe("quarantine page", () => {
  it("shows each entry's project and the command that brings it back", async () => {
    const entry = (id: string, info: ProjectInfo | null): QuarantineEntry => ({
      id,
      name: id,
      originalPath: `C:\\dev\\${id}`,
      category: "dependencies",
      sizeBytes: 1024,
      itemCount: 1,
      quarantinedAt: "2026-12-14T01:05:00+00:00",
      project: info,
    });
    installBridge({ list_quarantine: () => [entry("a", shop), entry("b", blog), entry("c", null)] });
    await renderApp();
    fireEvent.click(screen.getByRole("button", { name: /隔离区/ }));
    await settle();
    const meta = (id: string) => screen.getByRole("article", { name: id }).querySelector(".quarantine-meta")!.textContent;
    expect(meta("a")).toMatch(/ · 项目 shop · 重建：npm ci$/);
    expect(meta("b")).toMatch(/ · 项目 blog · 没有可靠的重建命令$/);
    expect(meta("c")).toMatch(/ 1 项$/);
  });
});
