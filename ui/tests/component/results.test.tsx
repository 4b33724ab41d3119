import { fireEvent, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { OperationReport, ScanArtifact } from "../../src/types";
import { advance, finding, renderApp, reportOf, row, settle, toastKind, toastText } from "../support/render";
import { deferred, installBridge, type Handler } from "../support/scriptedBridge";

const deps = finding("node_modules", { path: "\\\\?\\C:\\dev\\app\\node_modules", sizeBytes: 3 * 1024 ** 3 });
const target = finding("target", { category: "build", path: "\\\\?\\C:\\dev\\tool\\target", sizeBytes: 2 * 1024 ** 3 });
const video = finding("talk.mp4", {
  category: "large-file",
  risk: "high",
  riskReason: "大文件不等于垃圾，请人工确认",
  selectedByDefault: false,
  path: "\\\\?\\C:\\Users\\name\\Videos\\talk.mp4",
  ageDays: null,
});

async function scanned(artifacts: ScanArtifact[], handlers: Record<string, Handler> = {}) {
  vi.useFakeTimers();
  const bridge = installBridge({ scan_artifacts: () => reportOf(artifacts), ...handlers });
  await renderApp();
  fireEvent.click(screen.getByRole("button", { name: "开始扫描" }));
  await advance(200);
  return bridge;
}

const button = (name: string) => screen.getByRole("button", { name: new RegExp(name) }) as HTMLButtonElement;
const filter = (label: string) => screen.getByRole("button", { name: new RegExp(`^${label} \\d+$`), pressed: false });

describe("results list", () => {
  it("sorts, filters and keeps ticks across filters", async () => {
    await scanned([
      finding("build10", { sizeBytes: 5 }),
      finding("build2", { sizeBytes: 5 }),
      finding("aged", { sizeBytes: 5, ageDays: 400, category: "build" }),
      finding("unknown", { sizeBytes: 5, ageDays: null }),
    ]);
    const names = () => [...document.querySelectorAll(".artifact-title strong")].map((e) => e.textContent);
    const sort = screen.getByRole("combobox", { name: "扫描结果排序方式" });
    fireEvent.change(sort, { target: { value: "name" } });
    expect(names()).toEqual(["aged", "build2", "build10", "unknown"]);
    fireEvent.change(sort, { target: { value: "oldest" } });
    expect(names().at(-1)).toBe("unknown");
    fireEvent.change(sort, { target: { value: "newest" } });
    expect(names().at(-1)).toBe("unknown");
    expect(row("unknown").textContent).toContain("日期未知");

    fireEvent.click(filter("编译缓存"));
    expect(names()).toEqual(["aged"]);
    fireEvent.click(button("取消当前"));
    expect(screen.getByText("已选择 3 项")).toBeTruthy();
    expect(screen.getByText(/^当前分类 0 项 · /)).toBeTruthy();
    fireEvent.click(filter("临时文件"));
    expect(screen.getByText("这个分类下没有发现可清理项")).toBeTruthy();
    expect(button("推荐选择").disabled).toBe(true);
  });

  it("ticks with the keyboard and recommends within the current filter only", async () => {
    await scanned([deps, target, finding("extra", { selectedByDefault: false })]);
    const extra = row("extra");
    expect(extra.getAttribute("aria-checked")).toBe("false");
    fireEvent.keyDown(extra, { key: " " });
    expect(row("extra").getAttribute("aria-checked")).toBe("true");
    fireEvent.keyDown(row("target"), { key: "Enter" });
    expect(row("target").getAttribute("aria-checked")).toBe("false");
    // Arrow keys walk the list in display order (recommended: node_modules, target, extra).
    row("node_modules").focus();
    fireEvent.keyDown(row("node_modules"), { key: "ArrowDown" });
    expect(document.activeElement).toBe(row("target"));
    fireEvent.keyDown(row("target"), { key: "ArrowUp" });
    expect(document.activeElement).toBe(row("node_modules"));

    fireEvent.click(filter("项目依赖"));
    fireEvent.click(button("推荐选择"));
    expect(row("extra").getAttribute("aria-checked")).toBe("false");
    expect(row("node_modules").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: /^全部 \d+$/ }));
    expect(row("target").getAttribute("aria-checked")).toBe("false");
  });

  it("keeps only rows near the visible part of a long list in the document", async () => {
    const many = Array.from({ length: 2000 }, (_, i) => finding(`item${i}`, { sizeBytes: 5000 - i }));
    await scanned(many);
    const list = screen.getByRole("list", { name: "扫描结果" });
    const slots = () => [...list.querySelectorAll("[role=listitem]")];
    expect(slots().length).toBeLessThan(30);
    expect(slots()[0]!.getAttribute("aria-setsize")).toBe("2000");
    // The page scrolls the list: its top is now far above the top of the view.
    list.getBoundingClientRect = () => DOMRect.fromRect({ x: 0, y: -78 * 1500, width: 900, height: 78 * 2000 });
    fireEvent.scroll(document.querySelector(".workspace")!);
    const positions = slots().map((s) => Number(s.getAttribute("aria-posinset")));
    expect(positions).toContain(1501);
    // Besides the window, only the list's tab stop (the first row until another is chosen) is drawn.
    expect(positions.filter((p) => p !== 1).every((p) => p > 1400)).toBe(true);
    expect(positions.length).toBeLessThan(31);
    // Ticking a row far down the list counts like any other.
    fireEvent.click(row("item1500"));
    expect(screen.getByText("已选择 1,999 项")).toBeTruthy();
  });

  it("groups every count, never shows a negative age and leaves out findings of 0 B", async () => {
    const many = Array.from({ length: 1200 }, (_, i) => finding(`f${i}`, { sizeBytes: 4096, ageDays: 7 }));
    await scanned([
      finding("future", { ageDays: -3, sizeBytes: 2048 }),
      finding("today", { ageDays: 0, sizeBytes: 2048 }),
      finding("empty", { sizeBytes: 0 }),
      finding("sparse", { sizeBytes: 6 * 1024 ** 3, allocatedBytes: 0 }),
      ...many,
    ]);
    expect(document.querySelector(".results-summary p")!.textContent).toBe("发现 1,202 项，占用空间 4.7 MiB");
    expect(screen.getByText("已选择 1,202 项")).toBeTruthy();
    expect(screen.getByRole("button", { name: /^全部 1,202$/ })).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "扫描结果排序方式" }), { target: { value: "newest" } });
    expect(row("future").textContent).toContain("刚刚更新");
    expect(row("today").textContent).toContain("今天更新");
    expect(screen.queryByRole("checkbox", { name: /^empty\s/ })).toBeNull();
    expect(screen.queryByRole("checkbox", { name: /^sparse\s/ })).toBeNull();
  });

  it("is one tab stop: the keys move within it and the results take focus after the scan", async () => {
    await scanned([deps, target, finding("extra", { selectedByDefault: false })]);
    expect(document.activeElement).toBe(document.querySelector(".results-summary"));
    const stops = () => [...document.querySelectorAll<HTMLElement>(".artifact-row")].filter((r) => r.tabIndex === 0);
    expect(stops()).toEqual([row("node_modules")]);
    row("node_modules").focus();
    fireEvent.keyDown(row("node_modules"), { key: "End" });
    expect(document.activeElement).toBe(row("extra"));
    expect(stops()).toEqual([row("extra")]);
    fireEvent.keyDown(row("extra"), { key: "Home" });
    expect(document.activeElement).toBe(row("node_modules"));
  });

  it("disables every selection control for a report without findings", async () => {
    await scanned([]);
    expect(screen.getByText("发现 0 项，占用空间 0 B")).toBeTruthy();
    for (const name of ["推荐选择", "全选当前", "取消当前", "模型复核", "移入隔离区"]) {
      expect(button(name).disabled).toBe(true);
    }
  });
});

describe("moving into the quarantine", () => {
  it("asks for confirmation when a ticked personal file is hidden by the filter", async () => {
    const bridge = await scanned([deps, video], {
      // The toast gives what the items occupy, not their apparent size.
      quarantine_items: () => ({ succeeded: 2, failed: 0, reclaimedBytes: 1024, items: [], reclaimedAllocatedBytes: 8192 }),
    });
    fireEvent.click(row("talk.mp4"));
    fireEvent.click(filter("项目依赖"));
    fireEvent.click(button("^移入隔离区"));
    // First the move says what it would take beyond the category shown.
    const scope = screen.getByRole("dialog", { name: "还有其他分类中的已选项目" });
    expect(scope.textContent).toContain("已选择 2 项，其中 1 项不在当前分类“项目依赖”中");
    fireEvent.click(button("全部移入 2 项"));
    expect(screen.getByRole("dialog", { name: "所选项目包含个人文件" }).textContent).toContain("其中 1 项是旧下载或长期未用大文件。");
    expect(bridge.callsOf("quarantine_items")).toHaveLength(0);

    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(button("^移入隔离区"));
    fireEvent.click(button("返回检查"));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(button("^移入隔离区"));
    fireEvent.click(button("全部移入 2 项"));
    fireEvent.click(button("仍要移入隔离区"));
    await settle();
    expect(bridge.callsOf("quarantine_items")[0]!.args).toEqual({ request: { paths: [deps.path, video.path] } });
    expect(toastText()).toBe("已安全隔离 2 项，共 8.0 KiB");
    // Focus goes to the summary of what is left, and the toast's offer waits until it is used.
    expect(document.activeElement).toBe(document.querySelector(".results-summary"));
    await advance(30_000);
    fireEvent.click(button("查看隔离区"));
    expect(toastText()).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("隔离区");
  });

  it("moves only the findings shown when the user says so", async () => {
    const bridge = await scanned([deps, target], {
      quarantine_items: () => ({ succeeded: 1, failed: 0, reclaimedBytes: 1024, items: [] }),
    });
    fireEvent.click(filter("项目依赖"));
    expect(screen.getByText(/^当前分类 1 项/)).toBeTruthy();
    fireEvent.click(button("^移入隔离区"));
    fireEvent.click(button("只移入当前分类 1 项"));
    await settle();
    expect(bridge.callsOf("quarantine_items")[0]!.args).toEqual({ request: { paths: [deps.path] } });
  });

  it("removes only the moved findings after a partial move, keeps the rest ticked with their reasons, and refreshes before the toast", async () => {
    const third = finding("dist", { category: "output", path: "\\\\?\\C:\\dev\\web\\dist" });
    const bridge = await scanned([deps, target, third], {
      quarantine_items: (): OperationReport => ({
        succeeded: 2,
        failed: 1,
        reclaimedBytes: 5 * 1024 ** 3,
        items: [
          { target: deps.path, success: true, message: "已移入隔离区" },
          { target: target.path, success: false, message: "该项目未通过安全检查，已跳过" },
          { target: third.path, success: true, message: "已移入隔离区" },
        ],
      }),
    });
    expect(screen.getByText("发现 3 项，占用空间 6.0 GiB")).toBeTruthy();
    fireEvent.click(button("^移入隔离区"));
    await settle();
    expect(toastText()).toBe("已隔离 2 项，1 项失败");
    expect(toastKind()).toBe("error");
    expect(screen.getByText("发现 1 项，占用空间 2.0 GiB")).toBeTruthy();
    expect(row("target").getAttribute("aria-checked")).toBe("true");
    expect(row("target").textContent).toContain("未能移入：该项目未通过安全检查，已跳过");
    expect(screen.getByText("已选择 1 项")).toBeTruthy();
    const only = screen.getByRole("checkbox", { name: "只看失败项（1）" });
    fireEvent.click(only);
    expect([...document.querySelectorAll(".artifact-title strong")].map((e) => e.textContent)).toEqual(["target"]);
    // An error toast leaves by itself, and any toast can be dismissed sooner.
    fireEvent.click(screen.getByRole("button", { name: "关闭提示" }));
    expect(toastText()).toBeNull();
    // Start-up and the move each refresh the quarantine and the disk figures.
    expect(bridge.callsOf("list_quarantine")).toHaveLength(2);
    expect(bridge.callsOf("get_system_snapshot")).toHaveLength(2);
  });

  it("keeps list, ticks and usable buttons when the move or the review fails", async () => {
    const move = deferred<OperationReport>();
    await scanned([deps], {
      quarantine_items: () => move.promise,
      review_with_ai: () => {
        throw "模型服务请求失败：timed out";
      },
    });
    fireEvent.click(button("^移入隔离区"));
    expect(button("^移入隔离区").disabled).toBe(true);
    move.reject("隔离任务异常终止：panicked");
    await settle();
    expect(toastText()).toBe("隔离任务异常终止：panicked");
    expect(button("^移入隔离区").disabled).toBe(false);
    expect(row("node_modules").getAttribute("aria-checked")).toBe("true");

    fireEvent.click(button("模型复核"));
    await settle();
    expect(toastText()).toBe("模型服务请求失败：timed out");
    expect(button("模型复核").disabled).toBe(false);
  });
});

describe("model review", () => {
  it("sends only metadata and shows the answer as one flowing paragraph of plain text", async () => {
    const bridge = await scanned([deps, video], {
      review_with_ai: () => ({ message: "建议清理 node_modules。\n<b>保留</b> talk.mp4", model: "m" }),
    });
    fireEvent.click(row("talk.mp4"));
    fireEvent.click(button("模型复核"));
    await settle();
    expect(bridge.callsOf("review_with_ai")[0]!.args).toEqual({
      request: {
        artifacts: [
          { name: "node_modules", category: "dependencies", source: "Node.js", sizeBytes: deps.sizeBytes, ageDays: 5, risk: "low" },
          { name: "talk.mp4", category: "large-file", source: "Node.js", sizeBytes: video.sizeBytes, ageDays: null, risk: "high" },
        ],
      },
    });
    const answer = document.querySelector(".ai-answer p")!;
    expect(answer.textContent).toBe("建议清理 node_modules。\n<b>保留</b> talk.mp4");
    expect(answer.querySelector("b")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(document.querySelector(".ai-answer")).toBeNull();
  });
});
